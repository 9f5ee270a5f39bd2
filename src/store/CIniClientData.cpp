/*
 * Loads the client options of SET_CLIENT and writes them back, alone through Save or as part of
 * CIniFileData's single batch through AddClientEntries.
 */
#include "store/CIniClientData.h"

#include "store/CIniServerData.h"
#include "store/FileUtil.h"

CIniClientData::CIniClientData(const std::string& programFolder)
    : m_ini(programFolder + "Setting.ini") {
    const std::string fallback = programFolder + "Output/";
    m_folder = TrimSeparators(m_ini.GetString(kSection, "FOLDER", fallback));
    // The fallback ends in "/", so it is trimmed before MakeDirs. The member keeps the trailing
    // "/" until the next save trims it.
    if (!DirExists(m_folder)) {
        m_folder = fallback;
        MakeDirs(TrimSeparators(m_folder));
    }
    m_lineNum = m_ini.GetInt(kSection, "LINENUM", 5);
    // The line speed passes ClampLineSpeed even when read from the file, so a stored 500 loads as
    // 1000.
    CIniClientData::SetLineSpeed(m_ini.GetInt(kSection, "LINESPEED", 5000000));
}

void CIniClientData::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddClientEntries(entries);
    m_ini.WriteAll(entries);
}

void CIniClientData::AddClientEntries(std::vector<CIniCreate::Entry>& entries) {
    // The folder is trimmed in the member too, so after a save the value in memory matches the
    // file.
    m_folder = TrimSeparators(m_folder);
    entries.push_back({kSection, "FOLDER", m_folder});
    entries.push_back({kSection, "LINENUM", std::to_string(m_lineNum)});
    entries.push_back({kSection, "LINESPEED", std::to_string(m_lineSpeed.load())});
}

void CIniClientData::SetLineSpeed(int speed) {
    m_lineSpeed.store(ClampLineSpeed(speed));
}
