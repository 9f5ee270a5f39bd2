/*
 * Splits CP932 paths into folder, title and extension by scanning from the last "/" and the last
 * dot after it, and wraps the platform calls for stat, listing, deleting, moving and replacing.
 * GetPathFileName is title plus lowered extension, and GetPathNoExt is folder plus title.
 * WriteFileReplacing swaps in a fully written, synced temporary copy.
 */
#include "store/FileUtil.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/NativeFile.h"

#include <atomic>
#include <unistd.h>

namespace {

std::size_t FileNameStart(const std::string& path) {
    std::size_t slash = platform::FindLastChar(path, '/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the dot that starts the extension in the file name, or npos.
std::size_t ExtensionStart(const std::string& path) {
    std::size_t start = FileNameStart(path);
    // Only the file name is searched, so a dot in a folder name never counts: "/a.b/c" has no
    // extension, "/d/x.tar.gz" has title "x.tar" and extension ".gz", and ".bashrc" has an empty
    // title.
    std::size_t dot = platform::FindLastChar(std::string_view(path).substr(start), '.');
    return dot == std::string::npos ? std::string::npos : start + dot;
}

} // namespace

std::string GetPathFolder(const std::string& path) {
    return path.substr(0, FileNameStart(path));
}

std::string GetPathTitle(const std::string& path) {
    std::size_t start = FileNameStart(path);
    std::size_t ext = ExtensionStart(path);
    return path.substr(start, ext == std::string::npos ? std::string::npos : ext - start);
}

std::string GetPathExt(const std::string& path) {
    std::size_t ext = ExtensionStart(path);
    return ext == std::string::npos ? std::string() : platform::LowerAscii(path.substr(ext));
}

std::string GetPathFileName(const std::string& path) {
    return GetPathTitle(path) + GetPathExt(path);
}

std::string GetPathNoExt(const std::string& path) {
    return GetPathFolder(path) + GetPathTitle(path);
}

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string LastPathComponent(const std::string& name) {
    std::size_t start = 0;
    // Steps by CharLength, so a trail byte equal to "\" is not taken for a separator; "a/b\c"
    // gives "c".
    for (std::size_t i = 0; i < name.size(); i += platform::CharLength(name, i)) {
        if (name[i] == '/' || name[i] == '\\')
            start = i + 1;
    }
    return name.substr(start);
}

std::string TrimSeparators(const std::string& path) {
    std::string out = path;
    // The size check keeps the root, so "/" stays "/" while "a//" becomes "a".
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool DirExists(const std::string& path) {
    return platform::StatPath(path).isDir;
}

bool PathExists(const std::string& path) {
    return platform::StatPath(path).exists;
}

bool MakeDirs(const std::string& path) {
    std::size_t slash = platform::FindLastChar(path, '/');
    // Missing parents are made first by recursion, which stops at the root or at a relative first
    // component. The recursive result is unused, because only the final PathExists decides.
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        if (!PathExists(parent))
            MakeDirs(parent);
    }
    platform::CreateFolder(path);
    return PathExists(path);
}

bool ListFolder(std::vector<CFileData>& files, std::vector<CFileData>& folders,
                const std::string& folder, int* skipped) {
    files.clear();
    folders.clear();
    std::string base = TrimSeparators(folder);
    std::vector<platform::FolderEntry> entries;
    if (!platform::ReadFolder(base, entries, skipped))
        return false;
    // This keeps root entries from being listed as "//name".
    std::string prefix = base == "/" ? base : base + "/";
    for (auto& entry : entries) {
        CFileData data{prefix + entry.name, static_cast<std::uint64_t>(entry.size), entry.isLink};
        (entry.isDir ? folders : files).push_back(std::move(data));
    }
    return true;
}

bool ListFolder(std::vector<CFileData>& files, std::vector<std::string>& folders,
                const std::string& folder, int* skipped) {
    std::vector<CFileData> entries;
    bool ok = ListFolder(files, entries, folder, skipped);
    folders.clear();
    for (auto& entry : entries)
        folders.push_back(std::move(entry.path));
    return ok;
}

std::int64_t FileSizeOf(const std::string& path) {
    platform::PathStatus status = platform::StatPath(path);
    return status.exists && !status.isDir ? status.size : -1;
}

bool DeleteFileForce(const std::string& path) {
    platform::PathStatus status = platform::StatPath(path);
    if (!status.exists || status.isDir)
        return false;
    platform::MakeWritable(path);
    // Missing paths and folders return false untouched; otherwise MakeWritable runs first, and the
    // result is the negation of what RemoveFile returns.
    return !platform::RemoveFile(path);
}

void ShellDelete(const std::string& path) {
    platform::RemoveTree(path);
}

platform::FileFault MoveFileReplace(const std::string& source, const std::string& target) {
    if (source == target || !PathExists(source))
        return platform::FileFault::None;
    // The target is deleted before the rename, and a failed rename is reported only through
    // `fault`.
    DeleteFileForce(target);
    platform::FileFault fault = platform::FileFault::None;
    platform::RenamePath(source, target, &fault);
    return fault;
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    // The process id and a process-wide atomic counter make each temporary name distinct, so
    // parallel writes to one path never share a temporary file.
    std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    platform::NativeFile file;
    if (!file.Open(temp, platform::NativeFile::Mode::CreateTruncate))
        return false;
    bool ok = file.Write(bytes.data(), bytes.size()) && file.Sync();
    file.Close();
    if (ok && platform::ReplaceFile(temp, path))
        return true;
    // A failed write, sync or replace removes the temporary file.
    platform::RemoveFile(temp);
    return false;
}
