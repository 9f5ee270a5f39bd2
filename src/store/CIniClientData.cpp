#include "store/CIniClientData.h"

#include "store/CIniServerData.h"
#include "store/FileUtil.h"

CIniClientData::CIniClientData(const std::string& programFolder)
    : m_ini(programFolder + "Setting.ini") {
    const std::string fallback = programFolder + "Output/";
    m_folder = TrimSeparators(m_ini.GetString(kSection, "FOLDER", fallback));
    if (!DirExists(m_folder)) {
        m_folder = fallback;
        MakeDirs(TrimSeparators(m_folder));
    }
    m_lineNum = m_ini.GetInt(kSection, "LINENUM", 5);
    CIniClientData::SetLineSpeed(m_ini.GetInt(kSection, "LINESPEED", 5000000));
}

void CIniClientData::Save() {
    m_folder = TrimSeparators(m_folder);
    m_ini.WriteString(kSection, "FOLDER", m_folder);
    m_ini.WriteInt(kSection, "LINENUM", m_lineNum);
    m_ini.WriteInt(kSection, "LINESPEED", m_lineSpeed.load());
}

void CIniClientData::SetLineSpeed(int speed) {
    m_lineSpeed.store(ClampLineSpeed(speed));
}
