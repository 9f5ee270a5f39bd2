#pragma once
// HostList.txt: the registered nodes, one row each: host, port, nickname.
#include "store/CCSVWriteHandle.h"

#include <cstddef>

// The fields of a row, by name.
namespace hostrow {
enum Field : std::size_t { kHost = 0, kPort = 1, kNickname = 2, kFieldCount = 3 };
} // namespace hostrow

class CHostList : public CCSVWriteHandle {
public:
    explicit CHostList(std::string programFolder) : m_programFolder(std::move(programFolder)) {}
    bool Save() { return WriteFile(Path()); }
    bool Load() { return Read(Path(), kNoLimit); }
    std::string Path() const { return m_programFolder + "HostList.txt"; }

private:
    std::string m_programFolder;
};
