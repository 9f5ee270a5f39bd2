/*
 * Turns a program file's version fields into text; minor and build run together, so 1, 2, 2 gives
 * "1.22".
 */
#include "app/ProgramVersion.h"

#include "platform/FileVersion.h"

std::string FormatFileVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build) {
    return std::to_string(major) + "." + std::to_string(minor) + std::to_string(build);
}

std::string GetFileVersionText(const std::string& path) {
    auto version = platform::ReadFileVersion(path);
    return version ? FormatFileVersion((*version)[0], (*version)[1], (*version)[2]) : std::string();
}
