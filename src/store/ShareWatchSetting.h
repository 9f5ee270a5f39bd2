#pragma once
// Following the shared folders as they change, section TOVREL_SHARE_WATCH of
// Setting.ini: WATCH (1: the folders are watched and the list rewritten when
// they change, the default; 0: only a reload by hand rebuilds it) and
// RESCAN_MINUTES (how often the folders are scanned instead when the system
// allows no more watches; 10 by default, 1 to 1440). Nothing is written
// while neither was ever changed.
#include "store/CIniCreate.h"

#include <string>
#include <vector>

class ShareWatchSetting {
public:
    explicit ShareWatchSetting(const std::string& programFolder);

    void Save();
    // The section's keys (none while nothing was ever changed), added to a batch.
    void AddEntries(std::vector<CIniCreate::Entry>& entries);
    bool IsWatching() const { return m_watching; }
    void SetWatching(bool on) { m_watching = on; }
    int GetRescanMinutes() const { return m_rescanMinutes; }
    // Kept within 1 to 1440.
    void SetRescanMinutes(int minutes);

    static constexpr const char* kSection = "TOVREL_SHARE_WATCH";
    static constexpr int kDefaultRescanMinutes = 10;
    static constexpr int kMaxRescanMinutes = 1440;

private:
    CIniCreate m_ini;
    bool m_watching = true;
    int m_rescanMinutes = kDefaultRescanMinutes;
    bool m_stored = false; // the section is in the file
};
