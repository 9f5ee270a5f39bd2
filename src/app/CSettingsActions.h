#pragma once
// The settings dialog's values and the effects of its OK; the port text of
// the status bar ("Port:%d", and the outside port where the gateway forwards
// another one: "Port:%d → %d").
#include "app/ActionOutcome.h"
#include "reach/PortMapping.h"
#include "store/CapSchedule.h"

#include <string>

class CNode;

class CSettingsActions {
public:
    struct Values {
        std::string nickname;
        int port = 100;
        int port0 = 0;
        int uploadLines = 5;
        int uploadSpeed = 5000000;
        std::string folder;
        int downloadLines = 5;
        int downloadSpeed = 5000000;
        // Caps on all downloads and on all uploads, bytes per second, 0: none.
        int downloadCap = 0;
        int uploadCap = 0;
        // The alternative pair of caps, and the weekly window in which it
        // holds instead (off by default).
        int altDownloadCap = 0;
        int altUploadCap = 0;
        CapSchedule capSchedule;
        // The home gateway is asked to forward the port.
        bool portMapping = true;
        // The node is announced to the local network while it listens.
        bool announce = true;
        // The shared folders are watched and the list rewritten when they
        // change (the next once-a-second pass follows a change of this);
        // where the system allows no watches they are scanned every
        // `rescanMinutes` (1 to 1440) instead.
        bool watchShares = true;
        int rescanMinutes = 10;
        // The wishes' refresh: minutes between fetching the registered
        // nodes' lists, 0: never; otherwise at least 10.
        int wishRefreshMinutes = 0;
    };

    explicit CSettingsActions(CNode& node) : m_node(node) {}

    Values CurrentSettings() const;
    // RestartNeeded when the port changed.
    [[nodiscard]] ActionOutcome ApplySettings(const Values& values);
    // Turns the gateway's port mapping on or off (stored at once).
    void SetPortMapping(bool on);
    // What became of the port mapping so far.
    const reach::MappingState& PortMapping() const;
    std::string PortText() const;

private:
    // The mapper follows the stored setting and the listening port.
    void FollowPortMapping();

    CNode& m_node;
};
