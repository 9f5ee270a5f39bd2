/*
 * Loads the SET_SERVER options and writes them back, alone or as part of CIniFileData's batch. It
 * also provides the line-speed clamp that both sides share.
 */
#include "store/CIniServerData.h"

// For example, 500 becomes 1000 and 200000000 becomes 100000000.
int ClampLineSpeed(int speed) {
    if (speed > kMaxLineSpeed)
        return kMaxLineSpeed;
    if (speed < kMinLineSpeed)
        return kMinLineSpeed;
    return speed;
}

CIniServerData::CIniServerData(const std::string& programFolder)
    : m_ini(programFolder + "Setting.ini") {
    m_filePort = m_ini.GetInt(kSection, "FILE_PORT", 100);
    m_lineNum = m_ini.GetInt(kSection, "LINENUM", 5);
    m_port0 = m_ini.GetInt(kSection, "PORT0", 0);
    m_nickName = m_ini.GetString(kSection, "NICKNAME", "");
    // Clamped on load as well, so an out-of-range value in the file never reaches the sending
    // threads.
    CIniServerData::SetLineSpeed(m_ini.GetInt(kSection, "LINESPEED", 5000000));
    m_autoListen = m_ini.GetInt(kSection, "INTICNT", 0);
}

void CIniServerData::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddServerEntries(entries);
    m_ini.WriteAll(entries);
}

void CIniServerData::AddServerEntries(std::vector<CIniCreate::Entry>& entries) {
    entries.push_back({kSection, "FILE_PORT", std::to_string(m_filePort)});
    entries.push_back({kSection, "LINENUM", std::to_string(m_lineNum)});
    entries.push_back({kSection, "PORT0", std::to_string(m_port0)});
    entries.push_back({kSection, "NICKNAME", m_nickName});
    entries.push_back({kSection, "LINESPEED", std::to_string(m_lineSpeed.load())});
    entries.push_back({kSection, "INTICNT", std::to_string(m_autoListen)});
}

int CIniServerData::GetFilePort() {
    // The reset changes the member, so the next save writes FILE_PORT=0, and the port stays 0 even
    // if PORT0 later goes back to 0.
    if (GetPort0() != 0)
        m_filePort = 0;
    return m_filePort;
}

int CIniServerData::GetLineNum() {
    // Through the unsigned cast, -1 compares as a huge value and becomes 30, while 0 through 30
    // pass unchanged.
    if (static_cast<unsigned>(m_lineNum) > 30u)
        m_lineNum = 30;
    return m_lineNum;
}

void CIniServerData::SetLineSpeed(int speed) {
    m_lineSpeed.store(ClampLineSpeed(speed));
}
