#pragma once
// The server-side options of a node, section SET_SERVER of Setting.ini.
#include "store/CIniCreate.h"

#include <atomic>
#include <string>

class CIniServerData {
public:
    // Loads SET_SERVER from `programFolder` + "Setting.ini" (folder with its "/").
    explicit CIniServerData(const std::string& programFolder);
    virtual ~CIniServerData() = default;

    // Writes FILE_PORT, LINENUM, PORT0, NICKNAME, LINESPEED, INTICNT in this
    // order, in one write of the file.
    virtual void Save();
    // The same keys, added to a batch that writes several sections at once.
    void AddServerEntries(std::vector<CIniCreate::Entry>& entries);
    virtual std::string GetNickName() const { return m_nickName; }
    virtual void SetNickName(const std::string& name) { m_nickName = name; }
    virtual int GetPort0() const { return m_port0; }
    virtual void SetPort0(int flag) { m_port0 = flag; }
    // 0 for a port-0 node (the stored port becomes 0 as well).
    virtual int GetFilePort();
    virtual void SetFilePort(int port) { m_filePort = port; }
    // Stored values above 30, taken as unsigned (negatives too), become 30.
    virtual int GetLineNum();
    virtual void SetLineNum(int n) { m_lineNum = n; }
    // Read by the sending threads while they run.
    virtual int GetLineSpeed() const { return m_lineSpeed.load(); }
    // Clamped to 1000..100000000 bytes per second.
    virtual void SetLineSpeed(int speed);
    virtual int GetAutoListen() const { return m_autoListen; }
    virtual void SetAutoListen(int flag) { m_autoListen = flag; }

    static constexpr const char* kSection = "SET_SERVER";

protected:
    CIniCreate m_ini;

private:
    int m_filePort = 100;
    int m_lineNum = 5;
    int m_port0 = 0;
    std::string m_nickName;
    std::atomic<int> m_lineSpeed{5000000};
    int m_autoListen = 0;
};

// The bandwidth limits of both sides.
constexpr int kMinLineSpeed = 1000;
constexpr int kMaxLineSpeed = 100000000;
int ClampLineSpeed(int speed);
