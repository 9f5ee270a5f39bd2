#pragma once
// What every fuzz target shares: an event loop, a scratch data folder, and
// writing an input to a file there.
#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A scratch folder for this process, ending in "/".
inline const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/tovrel-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern)) + "/";
    }();
    return folder;
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace fuzz
