#pragma once
// The client-side options of a node, section SET_CLIENT of Setting.ini.
#include "store/CIniCreate.h"

#include <atomic>
#include <string>

class CIniClientData {
public:
    // Loads SET_CLIENT from `programFolder` + "Setting.ini". An output folder
    // that does not exist falls back to `programFolder` + "Output/", created.
    explicit CIniClientData(const std::string& programFolder);
    virtual ~CIniClientData() = default;

    // Trims trailing "/" from the folder, then writes FOLDER, LINENUM,
    // LINESPEED in one write of the file.
    virtual void Save();
    // The same keys (the folder trimmed), added to a batch.
    void AddClientEntries(std::vector<CIniCreate::Entry>& entries);
    virtual int GetLineNum() const { return m_lineNum; }
    virtual void SetLineNum(int n) { m_lineNum = n; }
    virtual std::string GetFolder() const { return m_folder; }
    virtual void SetFolder(const std::string& folder) { m_folder = folder; }
    virtual int GetLineSpeed() const { return m_lineSpeed.load(); }
    // Clamped to 1000..100000000 bytes per second.
    virtual void SetLineSpeed(int speed);

    static constexpr const char* kSection = "SET_CLIENT";

protected:
    CIniCreate m_ini;

private:
    std::string m_folder;
    int m_lineNum = 5;
    std::atomic<int> m_lineSpeed{5000000};
};
