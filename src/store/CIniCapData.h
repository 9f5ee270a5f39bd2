#pragma once
// The caps on the whole node, section TOVREL_CAPS of Setting.ini: the most
// all downloads together and all uploads together may take, in bytes per
// second, 0 for none (the default). The caps are a section of their own, so
// the other sections read and write as they always have. The sending threads
// read them while they run (atomics).
#include "store/CIniCreate.h"

#include <atomic>
#include <string>

class CIniCapData {
public:
    explicit CIniCapData(const std::string& programFolder);

    // Writes DOWNLOAD_CAP and UPLOAD_CAP (nothing while no cap was ever set).
    void Save();
    // The same keys (none while no cap was ever set), added to a batch.
    void AddEntries(std::vector<CIniCreate::Entry>& entries);
    int GetDownloadCap() const { return m_downloadCap.load(); }
    int GetUploadCap() const { return m_uploadCap.load(); }
    // A negative cap is none (0).
    void SetDownloadCap(int cap) { m_downloadCap.store(cap > 0 ? cap : 0); }
    void SetUploadCap(int cap) { m_uploadCap.store(cap > 0 ? cap : 0); }

    static constexpr const char* kSection = "TOVREL_CAPS";

private:
    CIniCreate m_ini;
    std::atomic<int> m_downloadCap{0};
    std::atomic<int> m_uploadCap{0};
    bool m_stored = false; // the section is in the file
};
