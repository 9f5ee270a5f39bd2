#pragma once
// Fetching the registered nodes' lists by the clock for the wishes, section
// TOVREL_WISH of Setting.ini: REFRESH_MINUTES, the minutes between two
// rounds (0: never, the default; otherwise at least 10, at most 10080).
// Nothing is written while it was never changed.
#include "store/CIniCreate.h"

#include <string>
#include <vector>

class WishSetting {
public:
    explicit WishSetting(const std::string& programFolder);

    void Save();
    // The section's key (none while it was never changed), added to a batch.
    void AddEntries(std::vector<CIniCreate::Entry>& entries);
    int GetRefreshMinutes() const { return m_refreshMinutes; }
    // 0 or below: off; otherwise kept within 10 to 10080.
    void SetRefreshMinutes(int minutes);

    static constexpr const char* kSection = "TOVREL_WISH";
    static constexpr int kMinRefreshMinutes = 10;
    static constexpr int kMaxRefreshMinutes = 10080;

private:
    CIniCreate m_ini;
    int m_refreshMinutes = 0;
    bool m_stored = false; // the key is in the file
};
