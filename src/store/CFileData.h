#pragma once
// One file found in a folder listing: its full path (CP932) and size in bytes.
#include <cstdint>
#include <string>

struct CFileData {
    std::string path;
    std::uint64_t size = 0;
};
