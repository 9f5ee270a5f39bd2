#pragma once
// What the pages of the program do, without any widget, cut by what the
// user acts on: the nodes and their control connections, the fetched lists,
// search and download, the transfers, the shared folders and the settings.
// The headless node, the desktop pages and the web page all call these; a
// front end holds no engine logic of its own.
//
// Each action returns what it came to (ActionOutcome); the text the user
// sees is made from that at the edge (OutcomeText).
#include "app/ActionOutcome.h"
#include "app/CListActions.h"
#include "app/CNodeListActions.h"
#include "app/CSearchActions.h"
#include "app/CSettingsActions.h"
#include "app/CShareActions.h"
#include "app/CTransferActions.h"
#include "app/CTransferEvents.h"
#include "app/LinkActions.h"
#include "app/NearbyActions.h"
#include "app/Views.h"
#include "app/WishActions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CNode;
namespace platform {
class TimerFactory;
}

class CNodeActions {
public:
    explicit CNodeActions(CNode& node);
    ~CNodeActions();
    CNodeActions(const CNodeActions&) = delete;
    CNodeActions& operator=(const CNodeActions&) = delete;

    // The start-up work of the pages, in their order: the engine start
    // (settings to the lists, notifications, timers), stale blocks freed,
    // the registered nodes loaded, listening when it was on at the last
    // stop (or `listen`), the shared list rebuilt (unless a rebuild in the
    // background runs already) and its folders watched, the search keywords
    // read. The nodes nearby
    // are looked for from the first once-a-second pass on.
    // ListenFailed when listening was asked for and cannot start.
    [[nodiscard]] ActionOutcome Start(bool listen = false);
    // The close-down work: registered nodes, listen toggle and keywords
    // saved, the gateway's port mapping removed, the node no longer
    // announced nearby, the shared folders no longer watched.
    void Stop();
    // Whether Start found a new data folder (no Setting.ini yet). Such a
    // node takes a free port above 1023, and an installed program's node the
    // desktop's download folder as its output folder; both are written at
    // once. An existing Setting.ini is never changed by this.
    bool IsNewDataFolder() const { return m_newDataFolder; }
    // The output folder a new data folder gets: for the per-user data folder
    // of an installed program, the desktop's download folder (the user's
    // XDG download directory, else ~/Downloads) plus "Tovrel"; anywhere else
    // (a build tree, an unpacked copy, --data-dir) the folder's own Output.
    static std::string NewOutputFolder(const std::string& dataFolder);
    // A port above 1023 that no program listens on now (TCP, IPv4 and IPv6),
    // or 0 when none was found.
    static int FreePort();
    // What the node lacks now, for a new user (the headless node's hints,
    // the web page's first-run card).
    std::vector<NodeHint> Hints() const;

    CNodeListActions& Nodes() { return m_nodes; }
    const CNodeListActions& Nodes() const { return m_nodes; }
    CListActions& Lists() { return m_lists; }
    const CListActions& Lists() const { return m_lists; }
    CSearchActions& Search() { return m_search; }
    const CSearchActions& Search() const { return m_search; }
    CTransferActions& Transfers() { return m_transfers; }
    const CTransferActions& Transfers() const { return m_transfers; }
    CShareActions& Shares() { return m_shares; }
    const CShareActions& Shares() const { return m_shares; }
    CSettingsActions& Settings() { return m_settings; }
    const CSettingsActions& Settings() const { return m_settings; }
    LinkActions& Links() { return m_links; }
    const LinkActions& Links() const { return m_links; }
    // The wishes: keywords every arriving list is searched for.
    WishActions& Wishes() { return m_wishes; }
    const WishActions& Wishes() const { return m_wishes; }
    NearbyActions& Nearby() { return m_nearby; }
    const NearbyActions& Nearby() const { return m_nearby; }
    // What happened to downloads and asked-for lists since the last look.
    CTransferEvents& Events() { return m_events; }
    // What the front ends show: the rows of every list, the status.
    const NodeViews& Views() const { return m_views; }
    // The node's timers, which follow its clock (a test's manual one).
    platform::TimerFactory& Timers();

    // What a host shows as it happens, besides the views: a node answered
    // the size of its list ("nickname ( host:port )"), a fetched list arrived
    // from a host, accepting connections paused for want of descriptors (or
    // resumed), the port mapping changed. One host at a time sets them;
    // empty functions are not called.
    struct HostEvents {
        std::function<void(const std::string& node, std::int32_t listSize)> sizeAnswer;
        std::function<void(const std::string& host, std::size_t files)> listArrived;
        std::function<void(bool paused)> acceptPaused;
        std::function<void(const reach::MappingState& before, const reach::MappingState& now)>
            mappingChanged;
        // A node nearby came or went; the responder became unavailable or
        // available again.
        std::function<void(const NearbyRow& row, bool found)> nearbyChanged;
        std::function<void(NearbyState state, const std::string& reason)> nearbyState;
        // Following the shared folders changed: LimitReached (or Unavailable)
        // when the system allows no more watches and the folders are scanned
        // every few minutes instead (StatusView::rescanMinutes).
        std::function<void(ShareWatchState state)> shareWatch;
        // A wish found a new file in an arrived list (with its download
        // asked for when the wish downloads by itself).
        std::function<void(const WishActions::Found& found)> wishFound;
    };
    void SetHostEvents(HostEvents events);

    // Runs `changed` after each of the engine's once-a-second passes, when
    // the rows of the views have moved on (rates, states, rows added or
    // gone): every front end refreshes what it shows from there, on the
    // node's own clock. The number returned ends the watch (UnwatchViews).
    int WatchViews(std::function<void()> changed);
    void UnwatchViews(int watch);

private:
    // After each of the engine's once-a-second passes.
    void Ticked();

    CNode& m_node;
    CNodeListActions m_nodes;
    CListActions m_lists;
    CSearchActions m_search;
    WishActions m_wishes;
    CTransferActions m_transfers;
    CShareActions m_shares;
    CSettingsActions m_settings;
    CTransferEvents m_events;
    LinkActions m_links;
    NearbyActions m_nearby;
    NodeViews m_views;
    HostEvents m_hostEvents;
    bool m_newDataFolder = false;
    bool m_started = false; // between Start and Stop
    std::map<int, std::function<void()>> m_watches;
    int m_nextWatch = 1;
};
