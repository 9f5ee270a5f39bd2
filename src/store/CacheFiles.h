#pragma once
// Names and placement of downloads in the cache folder ("Cashe/") and the
// output folder.
#include "store/CStringArrayData.h"

#include <cstdint>
#include <optional>
#include <string>

// `programFolder` + "Cashe/".
std::string CacheFolder(const std::string& programFolder);
// Cache folder + name + "__incomplete__" + size.
std::string CachePath(const std::string& programFolder, const std::string& name, std::int64_t size);
// The text before the first "__incomplete__", or the path unchanged.
std::string StripIncomplete(const std::string& path);
// Both the cache file and its ".prog" exist.
bool IsResumable(const std::string& path);
// `path` when nothing is there, else the first free "title(n).ext" (n from 2,
// extension in lower case).
std::string MakeUniqueName(const std::string& path);
// Frees every block left taken and zeroes every user count in `folder`: the
// lines that held them do not run any more.
void ResetStaleProgress(const std::string& folder);
// The local name of the file a list row offers (field 1, a peer's text): its
// last component at "/" and "\", extension in lower case; nullopt when that
// leaves nothing usable ("", ".", ".."), so nothing a peer names can land
// outside the cache and output folders.
std::optional<std::string> LocalFileName(const CStringArrayData& row);
// A folder path a peer named, made a safe path relative to the output
// folder: cut at "/" and at "\" (double-byte aware, so the second byte of a
// two-byte character is never taken for one), the parts "", "." and ".."
// left out, a control character made "_", a part with bytes that are no
// CP932 made "_" in their place, and each part cut (at a character) to what
// a file name of the local system holds (255 bytes in UTF-8). The parts
// joined with "/"; empty for the output folder itself.
std::string SafeRelativeFolder(const std::string& path);
// Where a file of a folder download goes: the output folder, the safe
// relative folder (SafeRelativeFolder again) and the file's own name. Its
// folders are made; nullopt when the folder made does not lie inside the
// output folder once every link is resolved, or cannot be made.
std::optional<std::string> OutputPathInFolder(const std::string& outputFolder,
                                              const std::string& relativeFolder,
                                              const std::string& name);
// The destination file of a folder download's cache file (cache path +
// ".dest"): the relative folder under the output folder the finished file
// goes to, so it survives a restart with the cache and its ".prog". A
// download without one goes to the output folder itself, as always.
std::string DestinationFilePath(const std::string& cachePath);
bool WriteDestination(const std::string& cachePath, const std::string& relativeFolder);
// The relative folder stored for `cachePath` (made safe again), or nullopt
// when there is none.
std::optional<std::string> ReadDestination(const std::string& cachePath);

// The cache path of a download of `row` (name from LocalFileName, size from
// field 2), or nullopt for a row whose name is refused.
std::optional<std::string> CachePathForRow(const std::string& programFolder,
                                           const CStringArrayData& row);
