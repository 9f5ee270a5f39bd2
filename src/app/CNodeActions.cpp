/*
 * Joins the action groups into one object that the front ends hold, and starts and stops the node.
 * The constructor connects the hub, port mapper, nearby, share and wish callbacks to one set of
 * host events. The destructor cuts those links again. Each engine tick runs the nearby follow-up,
 * the share and wish follow-ups between Start and Stop, and then every view watch. Start runs in a
 * fixed order and must come before Stop.
 */
#include "app/CNodeActions.h"

#include "app/DataFolder.h"
#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/CodePage.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"

#include <QDir>
#include <QStandardPaths>
#include <QTcpServer>
#include <random>

#include <vector>

// Several groups receive references to members built before them (m_search, m_lists, m_nodes,
// m_shares), so the declaration order of the members has to keep those built first.
CNodeActions::CNodeActions(CNode& node)
    : m_node(node), m_nodes(node), m_lists(node), m_search(node), m_wishes(node, m_search, m_lists),
      m_transfers(node), m_shares(node), m_settings(node), m_events(node, m_lists),
      m_links(node, m_nodes, m_lists, m_search), m_nearby(node), m_views(node, m_nodes, m_shares) {
    CEngineHub& hub = m_node.Hub();
    // Every hook only forwards to m_hostEvents and checks first whether that function is set, so a
    // host may leave any of them empty.
    hub.onTicked = [this] { Ticked(); };
    m_nearby.SetEvents({[this](const NearbyRow& row, bool found) {
                            if (m_hostEvents.nearbyChanged)
                                m_hostEvents.nearbyChanged(row, found);
                        },
                        [this](NearbyState state, const std::string& reason) {
                            if (m_hostEvents.nearbyState)
                                m_hostEvents.nearbyState(state, reason);
                        }});
    hub.onSizeAnswer = [this](CCtrlMsgSock& ctrl, std::int32_t size) {
        if (m_hostEvents.sizeAnswer)
            m_hostEvents.sizeAnswer(ctrl.GetDisplayName(), size);
    };
    // A loaded list goes to the host first, then to the links and then to the wishes, which search
    // its received rows.
    hub.onListLoaded = [this](CReceiveDownNodeSock& receiver) {
        const std::string host = receiver.GetPeer().GetHost();
        if (m_hostEvents.listArrived)
            m_hostEvents.listArrived(host, receiver.GetNodeList().size());
        m_links.ListArrived(host);
        m_wishes.ListArrived(host, receiver.GetReceived());
    };
    hub.onAcceptPaused = [this](bool paused) {
        if (m_hostEvents.acceptPaused)
            m_hostEvents.acceptPaused(paused);
    };
    m_wishes.onFound = [this](const WishActions::Found& found) {
        if (m_hostEvents.wishFound)
            m_hostEvents.wishFound(found);
    };
    m_shares.SetWatchEvents([this](ShareWatchState state) {
        if (m_hostEvents.shareWatch)
            m_hostEvents.shareWatch(state);
    });
    m_node.thePortMapper.onChanged = [this](const reach::MappingState& before,
                                            const reach::MappingState& now) {
        if (m_hostEvents.mappingChanged)
            m_hostEvents.mappingChanged(before, now);
    };
}

CNodeActions::~CNodeActions() {
    CEngineHub& hub = m_node.Hub();
    // The hooks are cleared so the hub, port mapper, shares and wishes stop calling into this
    // object once it is gone.
    hub.onSizeAnswer = nullptr;
    hub.onListLoaded = nullptr;
    hub.onAcceptPaused = nullptr;
    hub.onTicked = nullptr;
    m_node.thePortMapper.onChanged = nullptr;
    m_shares.SetWatchEvents(nullptr);
    m_wishes.onFound = nullptr;
    // StopWatching runs after the watch callback is cleared, so stopping does not report to the
    // host.
    m_shares.StopWatching();
}

void CNodeActions::SetHostEvents(HostEvents events) {
    m_hostEvents = std::move(events);
}

int CNodeActions::WatchViews(std::function<void()> changed) {
    // Ids start at 1 and only grow, so an ended watch's id is not given out again.
    const int watch = m_nextWatch++;
    m_watches.emplace(watch, std::move(changed));
    return watch;
}

void CNodeActions::UnwatchViews(int watch) {
    m_watches.erase(watch);
}

void CNodeActions::Ticked() {
    m_nearby.Follow();
    if (m_started) {
        m_shares.FollowWatch();
        m_wishes.FollowRefresh();
    }
    // A watch may end another, or itself, while they run.
    std::vector<int> watches;
    // The ids are copied first because a watch may erase entries from m_watches, which would
    // invalidate an iterator into the map.
    for (const auto& entry : m_watches)
        watches.push_back(entry.first);
    for (int id : watches) {
        auto it = m_watches.find(id);
        if (it == m_watches.end())
            continue;
        // The function is copied because running it may erase its own entry and destroy the stored
        // one.
        const std::function<void()> run = it->second; // outlives an end of its watch
        run();
    }
}

platform::TimerFactory& CNodeActions::Timers() {
    return m_node.Timers();
}

std::string CNodeActions::NewOutputFolder(const std::string& dataFolder) {
    // Trailing separators are trimmed on both sides, so "/data/" and "/data" count as the same
    // folder.
    if (TrimSeparators(dataFolder) != TrimSeparators(PerUserDataFolder()))
        return dataFolder + "Output";
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString base = downloads.isEmpty() ? QDir::homePath() + "/Downloads" : downloads;
    // If the path cannot be converted to the code page, the folder's own Output is used instead.
    return platform::Utf8ToCp932((base + "/Tovrel").toStdString()).value_or(dataFolder + "Output");
}

int CNodeActions::FreePort() {
    // Ports below the system's range for outgoing connections (32768 and
    // up), so a port taken now is not one an outgoing connection takes later.
    std::mt19937 random(std::random_device{}());
    // Each try picks a port from 16000 to 32000, with at most 50 tries in all.
    std::uniform_int_distribution<int> pick(16000, 32000);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = pick(random);
        // Both servers close their ports when they go out of scope at the end of each try, so the
        // test leaves the port free.
        QTcpServer v6;
        QTcpServer v4;
        if (v6.listen(QHostAddress::AnyIPv6, static_cast<quint16>(port)) &&
            v4.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port)))
            return port;
        // Without IPv6 the IPv4 listen alone decides.
        if (v6.serverError() == QAbstractSocket::UnsupportedSocketOperationError &&
            v4.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port)))
            return port;
    }
    // Zero tells Start to keep the port already in the settings.
    return 0;
}

std::vector<NodeHint> CNodeActions::Hints() const {
    std::vector<NodeHint> hints;
    const CIniFileData& ini = m_node.theIniFileData;
    if (ini.Server().GetNickName().empty())
        hints.push_back(NodeHint::NoNickname);
    if (m_shares.SharedFolders().empty())
        hints.push_back(NodeHint::NoSharedFolder);
    // Listening off is only a hint when no port 0 is set in the settings either.
    if (!m_nodes.IsListening() && ini.Server().GetPort0() == 0)
        hints.push_back(NodeHint::NotListening);
    return hints;
}

ActionOutcome CNodeActions::Start(bool listen) {
    const std::string settingsFile = m_node.ProgramFolder() + "Setting.ini";
    // This is checked before Save, so it reflects the folder as it was found.
    m_newDataFolder = !PathExists(settingsFile);
    if (m_newDataFolder) {
        // A node that listens at once, and finished files where people look.
        CIniFileData& ini = m_node.theIniFileData;
        if (const int port = FreePort())
            ini.Server().SetFilePort(port);
        // The output folder is set only if it exists after MakeDirs; otherwise the setting stays
        // as it was.
        const std::string output = NewOutputFolder(m_node.ProgramFolder());
        // Made now: a folder that does not exist is no output folder.
        if (MakeDirs(output) && DirExists(output))
            ini.Client().SetFolder(output);
        ini.Save();
    }
    // The hub starts before the host list is loaded and before listening, which use the engine
    // lists it sets up.
    m_node.Hub().Start();
    ResetStaleProgress(CacheFolder(m_node.ProgramFolder()));
    m_node.theCtrlDownList.LoadHostList();
    // When listening is not asked for, the outcome stays default-constructed.
    ActionOutcome outcome;
    if (listen || m_node.theIniFileData.Server().GetAutoListen() != 0)
        outcome = m_nodes.SetListening(true);
    if (!m_shares.IsRebuildingShare())
        m_shares.RebuildShare();
    // This is set before FollowWatch, so ticks from now on also follow the shares and the wishes.
    m_started = true;
    m_shares.FollowWatch();
    m_search.LoadKeywords();
    m_wishes.Load();
    return outcome;
}

void CNodeActions::Stop() {
    m_nodes.SaveNodes();
    // The listening state at stop is saved, so the next Start listens again if it was on.
    m_node.theIniFileData.Server().SetAutoListen(m_nodes.IsListening() ? 1 : 0);
    m_search.SaveKeywords();
    // The gateway forwards nothing to a node that ended, and the network
    // hears no more of it.
    m_node.thePortMapper.Stop();
    m_nearby.Stop();
    // Clearing the flag stops Ticked from following shares and wishes.
    m_started = false;
    m_shares.StopWatching();
    m_wishes.Stop();
}
