#pragma once
// All settings of a node: server side first, client side second, then the
// caps on the whole node and the port mapping. Callers choose the part
// explicitly (Server(), Client(), Caps(), PortMapping()); all are saved
// together, and the destructor saves them at exit.
#include "store/CIniCapData.h"
#include "store/CIniClientData.h"
#include "store/CIniPortMappingData.h"
#include "store/CIniServerData.h"

class CIniFileData : public CIniServerData, public CIniClientData {
public:
    explicit CIniFileData(const std::string& programFolder)
        : CIniServerData(programFolder), CIniClientData(programFolder), m_caps(programFolder),
          m_portMapping(programFolder) {}
    ~CIniFileData() override { CIniFileData::Save(); }

    void Save() override {
        CIniServerData::Save();
        CIniClientData::Save();
        m_caps.Save();
        m_portMapping.Save();
    }

    CIniServerData& Server() { return *this; }
    const CIniServerData& Server() const { return *this; }
    CIniClientData& Client() { return *this; }
    const CIniClientData& Client() const { return *this; }
    CIniCapData& Caps() { return m_caps; }
    const CIniCapData& Caps() const { return m_caps; }
    CIniPortMappingData& PortMapping() { return m_portMapping; }
    const CIniPortMappingData& PortMapping() const { return m_portMapping; }

private:
    CIniCapData m_caps;
    CIniPortMappingData m_portMapping;
};
