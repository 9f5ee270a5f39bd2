#pragma once
// Path and folder routines on CP932 paths. "/" is the separator on this
// machine, and every scan for it is double-byte aware. There are no drive
// letters: the folder part of a path is everything up to its last "/".
#include "platform/FileFault.h"
#include "store/CFileData.h"

#include <cstdint>
#include <string>
#include <vector>

// The folder part with its trailing "/" ("" when there is none).
std::string GetPathFolder(const std::string& path);
// The file name without folder and without extension.
std::string GetPathTitle(const std::string& path);
// The extension from the last dot of the file name, with the dot, in lower case.
std::string GetPathExt(const std::string& path);
// Title + GetPathExt: the file name with its extension in lower case.
std::string GetPathFileName(const std::string& path);
// Folder + title: the path without its extension.
std::string GetPathNoExt(const std::string& path);
// The last component of a name at both "/" and "\" (double-byte aware): what
// a name received from a peer may contribute to a local path.
std::string LastPathComponent(const std::string& name);
// Whether the path starts at the root ("/"); false for "" and every relative path.
bool IsAbsolutePath(const std::string& path);
// Removes every trailing "/" (the root "/" stays).
std::string TrimSeparators(const std::string& path);

bool DirExists(const std::string& path);
bool PathExists(const std::string& path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool MakeDirs(const std::string& path);
// The files and subfolders of `folder` (not recursive), full paths in the order
// the system lists them. Entries whose names have no CP932 form are counted in
// `skipped`. False when the folder cannot be read.
bool ListFolder(std::vector<CFileData>& files, std::vector<std::string>& folders,
                const std::string& folder, int* skipped = nullptr);
// The same, with the subfolders as entries (size 0) that tell symbolic links.
bool ListFolder(std::vector<CFileData>& files, std::vector<CFileData>& folders,
                const std::string& folder, int* skipped = nullptr);
// Size of the file at `path`, or -1 when there is no file (a folder is none).
std::int64_t FileSizeOf(const std::string& path);
// Deletes the file at `path`, read-only or not. True only when a file existed
// and could not be deleted.
bool DeleteFileForce(const std::string& path);
// Deletes a file or a whole folder tree, silently. There is no recycle bin
// here: the items are deleted outright.
void ShellDelete(const std::string& path);
// Moves `source` to `target`, replacing a file there. Nothing happens when the
// paths are equal or `source` is missing; callers check for `target` after.
// Why a move failed: NoSpace when the target's file system had no room for a
// copy across file systems (then `source` is as it was), else Other; None
// when it moved or nothing was to be done.
platform::FileFault MoveFileReplace(const std::string& source, const std::string& target);
// Writes `bytes` to a temporary file in the folder of `path`, syncs it and
// renames it over `path`, so a crash or a full disk never leaves `path`
// half-written. False (and `path` untouched) on any failure.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
