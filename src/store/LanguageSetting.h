#pragma once
// The window's language as the user chose it in the settings dialog, kept in
// Setting.ini in a section of its own (SET_WINDOW, key LANGUAGE), so the
// node's own sections read as before: "ja", "en", or nothing (the desktop
// session's language).
#include <string>

inline constexpr const char* kWindowSection = "SET_WINDOW";
inline constexpr const char* kLanguageKey = "LANGUAGE";

// The stored choice; empty when none is stored.
std::string ReadLanguageSetting(const std::string& programFolder);
// Stores `choice` ("ja", "en", or empty for the session's language); every
// other line of the file stays as it was. False when the file cannot be
// written.
bool WriteLanguageSetting(const std::string& programFolder, const std::string& choice);
