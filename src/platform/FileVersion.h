#pragma once
// The four-part file version of a program file. It is stored in a section of
// our own, ".tovrel.version", of the ELF program file: four little-endian
// 16-bit numbers (major, minor, build, revision).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

using FileVersion = std::array<std::uint16_t, 4>;

// The version stored in the program file at `path` (CP932), or nullopt when the
// file cannot be read, is not an ELF file, or has no version section.
std::optional<FileVersion> ReadFileVersion(const std::string& path);

} // namespace platform
