/*
 * Keeps the node's fetched lists: it asks a registered or connected node for its list, turns a
 * fetched list into a browse keyword, and marks finished or redundant fetches dead. RequestLists
 * puts the peer's host into a set, and TakeRequest removes it again when a list from that host
 * ends. Entries are only ever marked dead here; only ClearDoneLists also removes them, through
 * RemoveLetGo.
 */
#include "app/CListActions.h"

#include "app/EngineLists.h"
#include "manage/CNode.h"

#include <algorithm>

ActionOutcome CListActions::RequestLists(NodeList which, std::size_t index) {
    CCtrlMsgSockList& list = EngineList(m_node, which);
    // Any index at or past the end is refused before the list is touched.
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    CCtrlMsgSock* ctrl = list.GetAt(index);
    // The host goes into the set before Refresh, so a list that ends straight away still finds its
    // request.
    m_requested.insert(ctrl->GetPeer().GetHost());
    ctrl->Refresh();
    return OutcomeCode::Done;
}

bool CListActions::TakeRequest(const std::string& host) {
    // The host is removed, so only the first list to end after a request answers it.
    return m_requested.erase(host) > 0;
}

std::string CListActions::BrowseKeyword(std::size_t index) const {
    if (index >= m_node.theListReceiveList.GetSize())
        return {};
    CBaseSock* data = m_node.theListReceiveList.GetAt(index)->GetDataSock();
    // A row without a data connection gives an empty keyword, the same as an index out of range.
    return data ? "$$$" + data->GetPeer().GetHost() : std::string();
}

void CListActions::ClearDoneLists(const std::vector<std::size_t>& selected) {
    CReceiveFileSockList& list = m_node.theListReceiveList;
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        CBaseSock* data = list.GetAt(i)->GetDataSock();
        // The selected indices are matched against each position, so duplicate or out-of-range
        // indices do nothing.
        bool chosen = std::find(selected.begin(), selected.end(), i) != selected.end();
        if (data && (chosen || data->GetState() == kStateIncomplete))
            data->SetState(kStateDead);
    }
    list.RemoveLetGo();
}

void CListActions::LetGoOlderIdleFetches() {
    CReceiveFileSockList& list = m_node.theListReceiveList;
    // The last entry is never looked at, because it has no later entry to compare with.
    for (std::size_t i = 0; i + 1 < list.GetSize(); ++i) {
        CBaseSock* data = list.GetAt(i)->GetDataSock();
        if (!data || data->IsOpen() || data->GetState() == kStateDead)
            continue;
        const std::string host = data->GetPeer().GetHost();
        // With three idle fetches from one host, the first and second each find a later match and
        // are marked dead, and only the third is kept.
        for (std::size_t later = i + 1; later < list.GetSize(); ++later) {
            const CBaseSock* other = list.GetAt(later)->GetDataSock();
            if (other && !other->IsOpen() && other->GetState() != kStateDead &&
                other->GetPeer().GetHost() == host) {
                data->SetState(kStateDead);
                break;
            }
        }
    }
}
