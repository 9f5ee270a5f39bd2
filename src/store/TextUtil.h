#pragma once
// Text routines shared by files, messages and the search.
#include "store/CStringArrayData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Plain decimal text of a 64-bit value: digits without leading zeros or
// separators, "-" before negative values ("-1" for -1).
std::string FormatInt64(std::int64_t value);

// Reads the decimal number at the start of `text` (an optional sign, then
// digits; anything else ends it; no digits read as 0). Values beyond 64 bits
// saturate.
std::int64_t ParseInt64(std::string_view text);

// Cuts `text` at every single space; pieces shorter than 2 bytes are ignored;
// a piece beginning with "-" goes without it to `exclude`, others to `include`.
void SplitKeywords(std::string_view text, std::vector<std::string>& include,
                   std::vector<std::string>& exclude);

// Same count and byte-equal fields in the same order.
bool SameFields(const CStringArrayData& a, const CStringArrayData& b);

// Empties `list`, then appends every IPv4 address of `name` (empty: this
// machine) in dotted form. False when the lookup fails.
bool GetHostAddresses(const std::string& name, CStringArrayData& list);
