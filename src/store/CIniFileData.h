#pragma once
// All settings of a node: server side first, client side second, then the
// caps on the whole node, the port mapping, announcing the node nearby and
// watching the shared folders, fetching lists for the wishes.
// Callers choose the part explicitly (Server(), Client(), Caps(),
// PortMapping(), Nearby(), ShareWatch(), Wish()); all are saved
// together in one write of the file (a temporary file renamed over it), and
// the destructor saves them at exit unless the file already holds them.
#include "store/CIniCapData.h"
#include "store/CIniClientData.h"
#include "store/CIniServerData.h"
#include "store/CIniSwitch.h"
#include "store/ShareWatchSetting.h"
#include "store/WishSetting.h"

class CIniFileData : public CIniServerData, public CIniClientData {
public:
    explicit CIniFileData(const std::string& programFolder)
        : CIniServerData(programFolder), CIniClientData(programFolder), m_caps(programFolder),
          m_portMapping(programFolder, "TOVREL_PORT_MAPPING", "ENABLED"),
          m_nearby(programFolder, "TOVREL_NEARBY", "ANNOUNCE"), m_shareWatch(programFolder),
          m_wish(programFolder) {}
    ~CIniFileData() override { Write(true); }

    void Save() override { Write(false); }

    CIniServerData& Server() { return *this; }
    const CIniServerData& Server() const { return *this; }
    CIniClientData& Client() { return *this; }
    const CIniClientData& Client() const { return *this; }
    CIniCapData& Caps() { return m_caps; }
    const CIniCapData& Caps() const { return m_caps; }
    CIniSwitch& PortMapping() { return m_portMapping; }
    const CIniSwitch& PortMapping() const { return m_portMapping; }
    CIniSwitch& Nearby() { return m_nearby; }
    const CIniSwitch& Nearby() const { return m_nearby; }
    ShareWatchSetting& ShareWatch() { return m_shareWatch; }
    const ShareWatchSetting& ShareWatch() const { return m_shareWatch; }
    WishSetting& Wish() { return m_wish; }
    const WishSetting& Wish() const { return m_wish; }

private:
    // Every section in the order they have always been written, as one batch.
    void Write(bool onlyIfChanged) {
        std::vector<CIniCreate::Entry> entries;
        AddServerEntries(entries);
        AddClientEntries(entries);
        m_caps.AddEntries(entries);
        m_portMapping.AddEntries(entries);
        m_nearby.AddEntries(entries);
        m_shareWatch.AddEntries(entries);
        m_wish.AddEntries(entries);
        CIniServerData::m_ini.WriteAll(entries, onlyIfChanged);
    }

    CIniCapData m_caps;
    CIniSwitch m_portMapping;
    CIniSwitch m_nearby;
    ShareWatchSetting m_shareWatch;
    WishSetting m_wish;
};
