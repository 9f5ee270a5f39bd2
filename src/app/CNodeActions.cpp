#include "app/CNodeActions.h"

#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "store/CacheFiles.h"

#include <vector>

CNodeActions::CNodeActions(CNode& node)
    : m_node(node), m_nodes(node), m_lists(node), m_search(node), m_transfers(node), m_shares(node),
      m_settings(node), m_events(node, m_lists), m_views(node, m_nodes, m_shares) {}

int CNodeActions::WatchViews(std::function<void()> changed) {
    const int watch = m_nextWatch++;
    m_watches.emplace(watch, std::move(changed));
    m_node.Hub().onTicked = [this] {
        // A watch may end another, or itself, while they run.
        std::vector<int> watches;
        for (const auto& entry : m_watches)
            watches.push_back(entry.first);
        for (int id : watches) {
            auto it = m_watches.find(id);
            if (it == m_watches.end())
                continue;
            const std::function<void()> run = it->second; // outlives an end of its watch
            run();
        }
    };
    return watch;
}

void CNodeActions::UnwatchViews(int watch) {
    m_watches.erase(watch);
    if (m_watches.empty())
        m_node.Hub().onTicked = nullptr;
}

platform::TimerFactory& CNodeActions::Timers() {
    return m_node.Timers();
}

CNodeActions::~CNodeActions() {
    SetHostEvents({});
    m_node.Hub().onTicked = nullptr;
}

void CNodeActions::SetHostEvents(HostEvents events) {
    CEngineHub& hub = m_node.Hub();
    hub.onSizeAnswer = nullptr;
    hub.onListLoaded = nullptr;
    hub.onAcceptPaused = nullptr;
    m_node.thePortMapper.onChanged = nullptr;
    if (events.sizeAnswer)
        hub.onSizeAnswer = [tell = std::move(events.sizeAnswer)](CCtrlMsgSock& ctrl,
                                                                 std::int32_t size) {
            tell(ctrl.GetDisplayName(), size);
        };
    if (events.listArrived)
        hub.onListLoaded = [tell = std::move(events.listArrived)](CReceiveDownNodeSock& receiver) {
            tell(receiver.GetPeer().GetHost(), receiver.GetNodeList().size());
        };
    if (events.acceptPaused)
        hub.onAcceptPaused = std::move(events.acceptPaused);
    if (events.mappingChanged)
        m_node.thePortMapper.onChanged = std::move(events.mappingChanged);
}

ActionOutcome CNodeActions::Start(bool listen) {
    m_node.Hub().Start();
    ResetStaleProgress(CacheFolder(m_node.ProgramFolder()));
    m_node.theCtrlDownList.LoadHostList();
    ActionOutcome outcome;
    if (listen || m_node.theIniFileData.Server().GetAutoListen() != 0)
        outcome = m_nodes.SetListening(true);
    if (!m_shares.IsRebuildingShare())
        m_shares.RebuildShare();
    m_search.LoadKeywords();
    return outcome;
}

void CNodeActions::Stop() {
    m_nodes.SaveNodes();
    m_node.theIniFileData.Server().SetAutoListen(m_nodes.IsListening() ? 1 : 0);
    m_search.SaveKeywords();
    // The gateway forwards nothing to a node that ended.
    m_node.thePortMapper.Stop();
}
