#pragma once
// One setting that is on or off, in a section of Setting.ini of its own
// (KEY=1 or 0, on by default), so the other sections read and write as they
// always have; nothing is written while the setting was never changed. The
// port mapping (TOVREL_PORT_MAPPING, ENABLED) and announcing the node nearby
// (TOVREL_NEARBY, ANNOUNCE) are such settings.
#include "store/CIniCreate.h"

#include <string>

class CIniSwitch {
public:
    CIniSwitch(const std::string& programFolder, const char* section, const char* key);

    void Save();
    // The same key (none while the setting was never changed), added to a batch.
    void AddEntries(std::vector<CIniCreate::Entry>& entries);
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }

private:
    CIniCreate m_ini;
    const char* m_section;
    const char* m_key;
    bool m_enabled = true;
    bool m_stored = false; // the key is in the file
};
