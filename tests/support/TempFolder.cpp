/*
 * Creates a uniquely named folder under TMPDIR, or /tmp when that is unset or empty, deletes it
 * with its contents on destruction, and reads or writes whole files.
 */
#include "support/TempFolder.h"

#include "platform/NativeFile.h"
#include "store/FileUtil.h"

#include <cstdlib>
#include <stdexcept>

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tovrel-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the created path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern + "/";
}

TempFolder::~TempFolder() {
    ShellDelete(TrimSeparators(m_path));
}

std::string ReadBytes(const std::string& path) {
    platform::NativeFile file;
    // A file that cannot be opened reads as empty, just like an empty file.
    if (!file.Open(path, platform::NativeFile::Mode::Read))
        return {};
    std::string bytes;
    char buffer[65536];
    std::int64_t n;
    while ((n = file.Read(buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    platform::NativeFile file;
    if (!file.Open(path, platform::NativeFile::Mode::CreateTruncate) ||
        !file.Write(bytes.data(), bytes.size()))
        throw std::runtime_error("cannot write " + path);
}
