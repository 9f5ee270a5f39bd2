/*
 * Each call opens the program folder's Setting.ini anew and reads, tests or writes the one
 * LIST_WIDTH key of the section named after the list; the width text passes through unparsed.
 */
#include "store/ListWidthSetting.h"

#include "store/CIniCreate.h"

std::string ReadListWidth(const std::string& programFolder, const std::string& listName,
                          const std::string& def) {
    return CIniCreate(programFolder + "Setting.ini").GetString(listName, kListWidthKey, def);
}

bool HasListWidth(const std::string& programFolder, const std::string& listName) {
    return CIniCreate(programFolder + "Setting.ini").HasKey(listName, kListWidthKey);
}

bool WriteListWidth(const std::string& programFolder, const std::string& listName,
                    const std::string& text) {
    return CIniCreate(programFolder + "Setting.ini").WriteString(listName, kListWidthKey, text);
}
