#pragma once
// What every fuzz target shares: an event loop, a scratch data folder, and
// writing an input to a file there.
#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The process's scratch folder: made fresh before the first input, the
// working folder from then on (so nothing made by a relative path lands in the
// caller's folder), and removed with everything in it at exit.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/tovrel-fuzz-XXXXXX";
        if (!::mkdtemp(pattern) || ::chdir(pattern) != 0)
            std::abort();
        m_path = std::string(pattern) + "/";
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline const Scratch scratch;

// The scratch folder, ending in "/".
inline const std::string& Folder() {
    return scratch.Path();
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace fuzz
