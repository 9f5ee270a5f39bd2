#pragma once
// One entry found in a folder listing: its full path (CP932), its size in
// bytes, and whether it is a symbolic link.
#include <cstdint>
#include <string>

struct CFileData {
    std::string path;
    std::uint64_t size = 0;
    bool isLink = false;
};
