/*
 * Holds the port-mapping switch of Setting.ini and writes its one key only once it differs from
 * the default or was already in the file.
 */
#include "store/CIniPortMappingData.h"

CIniPortMappingData::CIniPortMappingData(const std::string& programFolder)
    : m_ini(programFolder + "Setting.ini") {
    m_stored = m_ini.GetString(kSection, "ENABLED", "") != "";
    // A non-numeric value reads as 0, so "ENABLED=yes" turns the mapping off.
    m_enabled = m_ini.GetInt(kSection, "ENABLED", 1) != 0;
}

void CIniPortMappingData::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddEntries(entries);
    if (!entries.empty())
        m_ini.WriteAll(entries);
}

void CIniPortMappingData::AddEntries(std::vector<CIniCreate::Entry>& entries) {
    // Nothing is written while the key was never in the file and the switch is on. Turning it off
    // writes 0, and from then on each save writes it.
    if (!m_stored && m_enabled)
        return;
    m_stored = true;
    entries.push_back({kSection, "ENABLED", m_enabled ? "1" : "0"});
}
