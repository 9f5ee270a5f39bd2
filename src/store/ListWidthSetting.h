#pragma once
// The column widths of a list in Setting.ini: section = the list's name, key
// LIST_WIDTH, value the widths in pixels, each followed by a comma
// ("140,55,90,"). Readers also take the form without the final comma.
#include <string>

inline constexpr const char* kListWidthKey = "LIST_WIDTH";

// The LIST_WIDTH text of `listName` in `programFolder` + "Setting.ini";
// `def` when the file, the section or the key is missing.
std::string ReadListWidth(const std::string& programFolder, const std::string& listName,
                          const std::string& def);
// Whether widths are stored for `listName` (the user's own, or those of an
// earlier run).
bool HasListWidth(const std::string& programFolder, const std::string& listName);
// Writes `text` as LIST_WIDTH of `listName`; every other line of the file
// stays as it was. False when the file cannot be written.
bool WriteListWidth(const std::string& programFolder, const std::string& listName,
                    const std::string& text);
