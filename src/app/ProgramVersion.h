#pragma once
// The program's version text, read back from the version section of a
// program file.
#include <cstdint>
#include <string>

// "%d.%d%d" of major, minor and build: 1.2.2.1 gives "1.22".
std::string FormatFileVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build);
// The version text of the program file at `path`; empty when it has none.
std::string GetFileVersionText(const std::string& path);
