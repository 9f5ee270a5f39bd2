#pragma once
// The double-byte code page of every engine string (CP932), and its two edges:
// the file system and the screen, which both speak UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True for a byte that opens a two-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Length in bytes of the character that starts at text[i]: 2 for a lead byte
// followed by another byte, else 1. Scans that look for "@", "\\", "/", ",", '"'
// step with this, so a trail byte is never taken for one of them.
inline std::size_t CharLength(std::string_view text, std::size_t i) {
    return (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// Position of the first byte `c` at a character boundary at or after `from`, or npos.
std::size_t FindChar(std::string_view text, char c, std::size_t from = 0);
// Position of the last byte `c` at a character boundary, or npos.
std::size_t FindLastChar(std::string_view text, char c);
// Position of the first occurrence of `needle` starting at a character boundary, or npos.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0);

// CP932 -> UTF-8; nullopt when the bytes are not valid CP932.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
// UTF-8 -> CP932; nullopt when a character has no CP932 form.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// ASCII letters to lower case, leaving both bytes of double-byte characters alone.
std::string LowerAscii(std::string_view text);

} // namespace platform

namespace platform {
// The CP932 form of a UTF-8 text that is known to have one (the program's own
// Japanese texts); empty when it has none.
std::string Cp932(std::string_view utf8);
} // namespace platform
