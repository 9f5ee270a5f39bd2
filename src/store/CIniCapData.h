#pragma once
// The caps on the whole node, section TOVREL_CAPS of Setting.ini: the most
// all downloads together and all uploads together may take, in bytes per
// second, 0 for none (the default). The caps are a section of their own, so
// the other sections read and write as they always have. The sending threads
// read them while they run (atomics).
//
// Beside them, an alternative pair and the weekly window in which it holds
// instead, section TOVREL_CAP_SCHEDULE: ENABLED (0 or 1), DAYS (bit 0
// Sunday ... bit 6 Saturday), FROM and TO (minutes of the day), DOWNLOAD_CAP
// and UPLOAD_CAP. Off by default, and not written while it never was set.
#include "store/CIniCreate.h"
#include "store/CapSchedule.h"

#include <atomic>
#include <string>

class CIniCapData {
public:
    explicit CIniCapData(const std::string& programFolder);

    // Writes DOWNLOAD_CAP and UPLOAD_CAP (nothing while no cap was ever set),
    // and the schedule's section (nothing while it was never set).
    void Save();
    // The same keys, added to a batch.
    void AddEntries(std::vector<CIniCreate::Entry>& entries);
    int GetDownloadCap() const { return m_downloadCap.load(); }
    int GetUploadCap() const { return m_uploadCap.load(); }
    // A negative cap is none (0).
    void SetDownloadCap(int cap) { m_downloadCap.store(cap > 0 ? cap : 0); }
    void SetUploadCap(int cap) { m_uploadCap.store(cap > 0 ? cap : 0); }

    // The alternative pair (bytes per second, 0: none) and its window.
    int GetAltDownloadCap() const { return m_altDownloadCap.load(); }
    int GetAltUploadCap() const { return m_altUploadCap.load(); }
    void SetAltDownloadCap(int cap) { m_altDownloadCap.store(cap > 0 ? cap : 0); }
    void SetAltUploadCap(int cap) { m_altUploadCap.store(cap > 0 ? cap : 0); }
    CapSchedule GetSchedule() const;
    // Fields out of range are held to it (CapSchedule::Checked).
    void SetSchedule(const CapSchedule& schedule);

    // The download and upload caps of `pair`.
    int DownloadCapOf(CapPair pair) const {
        return pair == CapPair::Alternative ? GetAltDownloadCap() : GetDownloadCap();
    }
    int UploadCapOf(CapPair pair) const {
        return pair == CapPair::Alternative ? GetAltUploadCap() : GetUploadCap();
    }

    static constexpr const char* kSection = "TOVREL_CAPS";
    static constexpr const char* kScheduleSection = "TOVREL_CAP_SCHEDULE";

private:
    CIniCreate m_ini;
    std::atomic<int> m_downloadCap{0};
    std::atomic<int> m_uploadCap{0};
    bool m_stored = false; // the section is in the file
    std::atomic<int> m_altDownloadCap{0};
    std::atomic<int> m_altUploadCap{0};
    std::atomic<bool> m_scheduleOn{false};
    std::atomic<int> m_days{CapSchedule::kAllDays};
    std::atomic<int> m_from{0};
    std::atomic<int> m_to{0};
    bool m_scheduleStored = false; // the schedule's section is in the file
};
