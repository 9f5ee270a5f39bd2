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
// The cache path of a download of `row` (name from LocalFileName, size from
// field 2), or nullopt for a row whose name is refused.
std::optional<std::string> CachePathForRow(const std::string& programFolder,
                                           const CStringArrayData& row);
