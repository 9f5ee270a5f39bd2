#pragma once
// Folders and file names of the local file system. Engine paths are CP932
// byte strings with "/" separators; they become UTF-8 only at the system call.
// A path whose bytes are not valid CP932 names nothing: every operation on it
// fails.
#include "platform/FileFault.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The UTF-8 form of a CP932 path, as the system calls want it.
std::optional<std::string> ToNativePath(const std::string& path);

struct PathStatus {
    bool exists = false;
    bool isDir = false;
    std::int64_t size = -1;
};
// Status of what `path` names, symbolic links followed.
PathStatus StatPath(const std::string& path);

bool CreateFolder(const std::string& path);
// Removes a file (not a folder).
bool RemoveFile(const std::string& path);
// Gives the owner write permission on a file, so it is no longer read-only.
bool MakeWritable(const std::string& path);
// Renames `from` to `to`, replacing a file at `to`. Across file systems the
// bytes are copied to `to` (synced) and `from` removed; a failed copy leaves
// `from` as it was and no file at `to`. On failure `fault`, when given, says
// why (NoSpace when the target's file system had no room for the copy).
bool RenamePath(const std::string& from, const std::string& to, FileFault* fault = nullptr);
// Renames within one folder, atomically replacing `to`; no copying fallback.
bool ReplaceFile(const std::string& from, const std::string& to);
// Deletes a file or a whole folder tree outright; false when anything stays.
bool RemoveTree(const std::string& path);

struct FolderEntry {
    std::string name; // CP932
    bool isDir = false;
    bool isLink = false; // a symbolic link (kind and size are its target's)
    std::int64_t size = 0;
};
// The entries of a folder ("." and ".." left out), symbolic links followed for
// the kind and size. Entries whose names have no CP932 form are left out and
// counted in `skipped`. False when the folder cannot be read.
bool ReadFolder(const std::string& path, std::vector<FolderEntry>& entries, int* skipped = nullptr);

// The absolute path with every symbolic link, "." and ".." resolved; nullopt
// when the path does not exist or has no CP932 form.
std::optional<std::string> RealPath(const std::string& path);

// Full path of the running program file (CP932).
std::string ProgramFilePath();

} // namespace platform
