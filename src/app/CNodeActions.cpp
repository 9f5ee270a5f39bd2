#include "app/CNodeActions.h"

#include "manage/CNode.h"
#include "store/CacheFiles.h"

CNodeActions::CNodeActions(CNode& node)
    : m_node(node), m_nodes(node), m_lists(node), m_search(node), m_transfers(node), m_shares(node),
      m_settings(node), m_events(node, m_lists) {}

CNodeActions::~CNodeActions() = default;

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
