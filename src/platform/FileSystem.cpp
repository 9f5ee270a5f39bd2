/*
 * Carries out the engine's file and folder operations with POSIX calls. Each public function first
 * turns its CP932 path into UTF-8 through ToNativePath and fails when that yields nothing; names
 * read back from the system go the other way through Utf8ToCp932. When rename crosses file
 * systems, RenamePath falls back on CopyFileBytes, which streams through NativeFile. RemoveTree
 * recurses on native paths, so each level is converted only once.
 */
#include "platform/FileSystem.h"

#include "platform/CodePage.h"
#include "platform/NativeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> ToNativePath(const std::string& path) {
    // A NUL inside the path would cut c_str() short and name a different file, so such a path has
    // no native form, like an empty one.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    return Cp932ToUtf8(path);
}

PathStatus StatPath(const std::string& path) {
    PathStatus status;
    auto native = ToNativePath(path);
    struct stat st {};
    if (!native || ::stat(native->c_str(), &st) != 0)
        return status;
    status.exists = true;
    status.isDir = S_ISDIR(st.st_mode);
    status.size = st.st_size;
    return status;
}

bool CreateFolder(const std::string& path) {
    auto native = ToNativePath(path);
    return native && ::mkdir(native->c_str(), 0755) == 0;
}

bool RemoveFile(const std::string& path) {
    auto native = ToNativePath(path);
    return native && ::unlink(native->c_str()) == 0;
}

bool MakeWritable(const std::string& path) {
    auto native = ToNativePath(path);
    struct stat st {};
    if (!native || ::stat(native->c_str(), &st) != 0)
        return false;
    // Every permission bit is kept, set-ID and sticky included (07777), and only the owner's write
    // bit is added; e.g. mode 0444 becomes 0644.
    return ::chmod(native->c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

namespace {

// Copies the bytes of `from` into a new `to`; on failure `fault` says why.
bool CopyFileBytes(const std::string& from, const std::string& to, FileFault& fault) {
    NativeFile in;
    NativeFile out;
    // The fault stays Other unless a step says otherwise, so a failed source open or read reports
    // Other, while target faults come from the output file.
    fault = FileFault::Other;
    if (!in.Open(from, NativeFile::Mode::Read))
        return false;
    if (!out.Open(to, NativeFile::Mode::CreateTruncate)) {
        fault = out.LastFault();
        return false;
    }
    std::vector<char> buffer(1 << 20);
    while (true) {
        std::int64_t n = in.Read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!out.Write(buffer.data(), static_cast<std::size_t>(n))) {
            fault = out.LastFault();
            return false;
        }
    }
    // The copy is synced before success is reported, because the caller removes the source next.
    const bool synced = out.Sync();
    fault = out.LastFault();
    return synced;
}

} // namespace

bool RenamePath(const std::string& from, const std::string& to, FileFault* fault) {
    FileFault local = FileFault::Other;
    FileFault& why = fault ? *fault : local;
    why = FileFault::Other;
    auto nFrom = ToNativePath(from);
    auto nTo = ToNativePath(to);
    if (!nFrom || !nTo)
        return false;
    if (::rename(nFrom->c_str(), nTo->c_str()) == 0) {
        why = FileFault::None;
        return true;
    }
    // Only EXDEV (a rename across file systems) of a non-folder gets the copying fallback; any
    // other error, or a folder, is reported from errno as it is.
    if (errno != EXDEV || StatPath(from).isDir) {
        why = FaultOfError(errno);
        return false;
    }
    // A failed copy removes its partial target, and a fault of None is turned into Other, so a
    // false return never reports none.
    if (!CopyFileBytes(from, to, why)) {
        ::unlink(nTo->c_str());
        if (why == FileFault::None)
            why = FileFault::Other;
        return false;
    }
    ::unlink(nFrom->c_str());
    why = FileFault::None;
    return true;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    auto nFrom = ToNativePath(from);
    auto nTo = ToNativePath(to);
    return nFrom && nTo && ::rename(nFrom->c_str(), nTo->c_str()) == 0;
}

namespace {

bool RemoveTreeNative(const std::string& native) {
    struct stat st {};
    // lstat does not follow links, so a link to a folder is unlinked rather than descended into; a
    // path already gone counts as removed.
    if (::lstat(native.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.c_str()) == 0;
    bool ok = true;
    if (DIR* dir = ::opendir(native.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            // ok is put last so that a failed child does not keep its siblings from being removed.
            ok = RemoveTreeNative(native + "/" + name) && ok;
        }
        ::closedir(dir);
    }
    // rmdir runs even when the folder could not be listed; it then succeeds only for an empty
    // folder.
    return ::rmdir(native.c_str()) == 0 && ok;
}

} // namespace

bool RemoveTree(const std::string& path) {
    auto native = ToNativePath(path);
    return native && RemoveTreeNative(*native);
}

bool ReadFolder(const std::string& path, std::vector<FolderEntry>& entries, int* skipped) {
    entries.clear();
    auto native = ToNativePath(path);
    if (!native)
        return false;
    // The folder is opened as a descriptor so that fstatat can look entries up relative to it;
    // fdopendir takes the descriptor over and closedir closes it.
    int dirFd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        auto cp932 = Utf8ToCp932(name);
        if (!cp932) {
            // `skipped` is only added to, never reset, so a count kept over several folders is a
            // running total.
            if (skipped)
                ++*skipped;
            continue;
        }
        struct stat st {};
        bool isLink = e->d_type == DT_LNK;
        // Some file systems leave d_type unknown; fstatat without following links then tells
        // whether the entry is a link.
        if (e->d_type == DT_UNKNOWN) {
            if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            isLink = S_ISLNK(st.st_mode);
        }
        if (::fstatat(dirFd, e->d_name, &st, 0) != 0)
            continue; // a dangling link names nothing
        bool isDir = S_ISDIR(st.st_mode);
        entries.push_back({std::move(*cp932), isDir, isLink, isDir ? 0 : st.st_size});
    }
    ::closedir(dir);
    return true;
}

std::optional<std::string> RealPath(const std::string& path) {
    auto native = ToNativePath(path);
    if (!native)
        return std::nullopt;
    char buffer[PATH_MAX];
    if (!::realpath(native->c_str(), buffer))
        return std::nullopt;
    return Utf8ToCp932(buffer);
}

std::string ProgramFilePath() {
    char buffer[PATH_MAX];
    // readlink does not end the text with a NUL, so its length n is used; a failure gives an empty
    // path, as does a path without a CP932 form.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return Utf8ToCp932(std::string_view(buffer, static_cast<std::size_t>(n)))
        .value_or(std::string());
}

} // namespace platform
