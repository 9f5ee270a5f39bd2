#include "app/CTransferEvents.h"

#include "app/CListActions.h"
#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "protocol/ErrorCodes.h"

CTransferEvents::CTransferEvents(CNode& node, CListActions& lists) : m_node(node), m_lists(lists) {
    // The rows there now are the starting point: only what they do from now
    // on is news.
    std::vector<Event> none;
    Downloads(none);
    Lists(none);
}

std::vector<CTransferEvents::Event> CTransferEvents::Collect() {
    std::vector<Event> events;
    Downloads(events);
    Lists(events);
    return events;
}

void CTransferEvents::Downloads(std::vector<Event>& events) {
    std::set<std::string> held;
    for (CBaseSockOpe* ope : m_node.theFileReceiveList) {
        CBaseSock* data = ope->GetDataSock();
        if (!data)
            continue;
        const std::string& cache = data->GetItemInfo().GetPath();
        held.insert(cache);
        const int state = data->GetState();
        const int error = data->GetError();
        const auto change = m_downloads.See(data->GetId(), state, error);
        if (!change || (!change->isNew && change->stateBefore == state))
            continue;
        if (state == kStateComplete) {
            // Several lines on one file complete together: one event.
            if (!m_toldComplete.insert(cache).second)
                continue;
            events.push_back({Kind::DownloadCompleted,
                              data->GetItemName(),
                              data->GetDisplayName(),
                              m_node.theIniFileData.Client().GetFolder(),
                              {},
                              0});
        } else if (state == kStateIncomplete && error != kErrUserDisconnect) {
            events.push_back({Kind::DownloadFailed,
                              data->GetItemName(),
                              data->GetDisplayName(),
                              {},
                              data->GetErrorText(),
                              0});
        }
    }
    m_downloads.Sweep();
    std::erase_if(m_toldComplete, [&](const std::string& path) { return !held.count(path); });
}

void CTransferEvents::Lists(std::vector<Event>& events) {
    for (CBaseSockOpe* ope : m_node.theListReceiveList) {
        auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
        if (!receiver)
            continue;
        // A list is news once, when it has been loaded (a fetch loads what
        // it received when it ends).
        const bool loaded = receiver->IsListLoaded() && receiver->GetReceived();
        const auto change = m_fetched.See(receiver->GetId(), loaded ? 1 : 0, 0);
        if (!change || !loaded || !m_lists.TakeRequest(receiver->GetPeer().GetHost()))
            continue;
        events.push_back({Kind::ListArrived,
                          {},
                          receiver->GetDisplayName(),
                          {},
                          {},
                          static_cast<int>(receiver->GetNodeList().size())});
    }
    m_fetched.Sweep();
}
