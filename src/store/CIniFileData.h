#pragma once
// All settings of a node: server side first, client side second, then the
// caps on the whole node and the port mapping. Callers choose the part
// explicitly (Server(), Client(), Caps(), PortMapping()); all are saved
// together in one write of the file (a temporary file renamed over it), and
// the destructor saves them at exit unless the file already holds them.
#include "store/CIniCapData.h"
#include "store/CIniClientData.h"
#include "store/CIniPortMappingData.h"
#include "store/CIniServerData.h"

class CIniFileData : public CIniServerData, public CIniClientData {
public:
    explicit CIniFileData(const std::string& programFolder)
        : CIniServerData(programFolder), CIniClientData(programFolder), m_caps(programFolder),
          m_portMapping(programFolder) {}
    ~CIniFileData() override { Write(true); }

    void Save() override { Write(false); }

    CIniServerData& Server() { return *this; }
    const CIniServerData& Server() const { return *this; }
    CIniClientData& Client() { return *this; }
    const CIniClientData& Client() const { return *this; }
    CIniCapData& Caps() { return m_caps; }
    const CIniCapData& Caps() const { return m_caps; }
    CIniPortMappingData& PortMapping() { return m_portMapping; }
    const CIniPortMappingData& PortMapping() const { return m_portMapping; }

private:
    // Every section in the order they have always been written, as one batch.
    void Write(bool onlyIfChanged) {
        std::vector<CIniCreate::Entry> entries;
        AddServerEntries(entries);
        AddClientEntries(entries);
        m_caps.AddEntries(entries);
        m_portMapping.AddEntries(entries);
        CIniServerData::m_ini.WriteAll(entries, onlyIfChanged);
    }

    CIniCapData m_caps;
    CIniPortMappingData m_portMapping;
};
