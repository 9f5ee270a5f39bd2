#pragma once
// Whether the node asks the home gateway to forward its port, section
// TOVREL_PORT_MAPPING of Setting.ini (ENABLED, 1 by default). A section of its
// own, so the other sections read and write as they always have; nothing is
// written while the setting was never changed.
#include "store/CIniCreate.h"

#include <string>

class CIniPortMappingData {
public:
    explicit CIniPortMappingData(const std::string& programFolder);

    void Save();
    // The same key (none while the setting was never changed), added to a batch.
    void AddEntries(std::vector<CIniCreate::Entry>& entries);
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }

    static constexpr const char* kSection = "TOVREL_PORT_MAPPING";

private:
    CIniCreate m_ini;
    bool m_enabled = true;
    bool m_stored = false; // the section is in the file
};
