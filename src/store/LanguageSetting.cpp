/*
 * Reads and writes the single LANGUAGE key of SET_WINDOW, opening the program folder's Setting.ini
 * anew on each call.
 */
#include "store/LanguageSetting.h"

#include "store/CIniCreate.h"

std::string ReadLanguageSetting(const std::string& programFolder) {
    return CIniCreate(programFolder + "Setting.ini").GetString(kWindowSection, kLanguageKey, "");
}

bool WriteLanguageSetting(const std::string& programFolder, const std::string& choice) {
    return CIniCreate(programFolder + "Setting.ini")
        .WriteString(kWindowSection, kLanguageKey, choice);
}
