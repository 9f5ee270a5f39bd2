#pragma once
// The text form of a message: fields joined by "@", one "@" after the last.
// There is no escaping; the scan for "@" is double-byte aware, so the second
// byte of a CP932 character (the full-width space is 0x81 0x40) never splits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using MessageFieldList = std::vector<std::string>;

// name@number@value@ : every field followed by "@".
std::string JoinFields(const MessageFieldList& fields);
// Each "@" ends one field; text after the last "@" is dropped.
MessageFieldList SplitFields(std::string_view text);

// A number field as written: the 32-bit value taken as unsigned, so -1 travels
// as 4294967295.
std::string FormatNumberField(std::int32_t number);
// Reads a numeric field with the 64-bit rule and keeps its low 32 bits, so
// 4294967295 reads back as -1.
std::int32_t ReadNumber32(std::string_view field);
