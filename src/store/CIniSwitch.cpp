/*
 * One on/off key in its own section. It is read at construction, defaults to on when missing, and
 * is written only once it was in the file or was turned off.
 */
#include "store/CIniSwitch.h"

CIniSwitch::CIniSwitch(const std::string& programFolder, const char* section, const char* key)
    : m_ini(programFolder + "Setting.ini"), m_section(section), m_key(key) {
    // Presence is tested with GetString, since GetInt gives its default 1 for a missing key.
    m_stored = m_ini.GetString(m_section, m_key, "") != "";
    m_enabled = m_ini.GetInt(m_section, m_key, 1) != 0;
}

void CIniSwitch::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddEntries(entries);
    if (!entries.empty())
        m_ini.WriteAll(entries);
}

void CIniSwitch::AddEntries(std::vector<CIniCreate::Entry>& entries) {
    // Once the key is written, later saves keep writing it, so turning the switch back on stores 1
    // over the old 0.
    if (!m_stored && m_enabled)
        return;
    m_stored = true;
    entries.push_back({m_section, m_key, m_enabled ? "1" : "0"});
}
