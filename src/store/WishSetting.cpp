/*
 * Loads REFRESH_MINUTES from Setting.ini in the program folder and clamps it through
 * SetRefreshMinutes. It writes the value back either alone (Save) or inside a caller's batch
 * (AddEntries).
 */
#include "store/WishSetting.h"

#include <algorithm>

WishSetting::WishSetting(const std::string& programFolder) : m_ini(programFolder + "Setting.ini") {
    SetRefreshMinutes(m_ini.GetInt(kSection, "REFRESH_MINUTES", 0));
    m_stored = m_ini.HasKey(kSection, "REFRESH_MINUTES");
}

void WishSetting::SetRefreshMinutes(int minutes) {
    m_refreshMinutes =
        minutes <= 0 ? 0 : std::clamp(minutes, kMinRefreshMinutes, kMaxRefreshMinutes);
}

void WishSetting::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddEntries(entries);
    if (!entries.empty())
        m_ini.WriteAll(entries);
}

void WishSetting::AddEntries(std::vector<CIniCreate::Entry>& entries) {
    // A 0 that never came from the file stays out of it. Once the key is stored or the value is
    // nonzero, every batch carries the key, including a later 0.
    if (!m_stored && m_refreshMinutes == 0)
        return;
    m_stored = true;
    entries.push_back({kSection, "REFRESH_MINUTES", std::to_string(m_refreshMinutes)});
}
