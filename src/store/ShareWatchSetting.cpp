/*
 * Loads WATCH and RESCAN_MINUTES once at construction and writes both keys together. It writes
 * only once either key was stored before or a value has left its default.
 */
#include "store/ShareWatchSetting.h"

#include <algorithm>

ShareWatchSetting::ShareWatchSetting(const std::string& programFolder)
    : m_ini(programFolder + "Setting.ini") {
    m_watching = m_ini.GetInt(kSection, "WATCH", 1) != 0;
    // Stored minutes out of range are clamped on load; for example, 0 becomes 1.
    SetRescanMinutes(m_ini.GetInt(kSection, "RESCAN_MINUTES", kDefaultRescanMinutes));
    m_stored = m_ini.HasKey(kSection, "WATCH") || m_ini.HasKey(kSection, "RESCAN_MINUTES");
}

void ShareWatchSetting::SetRescanMinutes(int minutes) {
    m_rescanMinutes = std::clamp(minutes, 1, kMaxRescanMinutes);
}

void ShareWatchSetting::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddEntries(entries);
    if (!entries.empty())
        m_ini.WriteAll(entries);
}

void ShareWatchSetting::AddEntries(std::vector<CIniCreate::Entry>& entries) {
    // Once the section has been written, m_stored stays true, so returning to the defaults later
    // still writes them.
    if (!m_stored && m_watching && m_rescanMinutes == kDefaultRescanMinutes)
        return;
    m_stored = true;
    entries.push_back({kSection, "WATCH", m_watching ? "1" : "0"});
    entries.push_back({kSection, "RESCAN_MINUTES", std::to_string(m_rescanMinutes)});
}
