#include "store/CIniCapData.h"

CIniCapData::CIniCapData(const std::string& programFolder) : m_ini(programFolder + "Setting.ini") {
    SetDownloadCap(m_ini.GetInt(kSection, "DOWNLOAD_CAP", 0));
    SetUploadCap(m_ini.GetInt(kSection, "UPLOAD_CAP", 0));
    m_stored = m_ini.GetString(kSection, "DOWNLOAD_CAP", "") != "" ||
               m_ini.GetString(kSection, "UPLOAD_CAP", "") != "";
}

void CIniCapData::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddEntries(entries);
    if (!entries.empty())
        m_ini.WriteAll(entries);
}

void CIniCapData::AddEntries(std::vector<CIniCreate::Entry>& entries) {
    // A node that never had a cap keeps its settings file as it was.
    if (!m_stored && m_downloadCap.load() == 0 && m_uploadCap.load() == 0)
        return;
    m_stored = true;
    entries.push_back({kSection, "DOWNLOAD_CAP", std::to_string(m_downloadCap.load())});
    entries.push_back({kSection, "UPLOAD_CAP", std::to_string(m_uploadCap.load())});
}
