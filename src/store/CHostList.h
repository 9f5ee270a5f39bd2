#pragma once
// HostList.txt: the registered nodes, one row each: host, port, nickname.
#include "store/CCSVWriteHandle.h"

class CHostList : public CCSVWriteHandle {
public:
    explicit CHostList(std::string programFolder) : m_programFolder(std::move(programFolder)) {}
    bool Save() { return WriteFile(Path()); }
    bool Load() { return Read(Path(), kNoLimit); }
    std::string Path() const { return m_programFolder + "HostList.txt"; }

private:
    std::string m_programFolder;
};
