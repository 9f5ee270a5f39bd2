/*
 * Registers, starts and rebuilds receive operations, each a CBaseSockOpe holding an optional
 * control companion and a data receiver, for down-mode downloads and up-request downloads.
 * StartDownload and StartUpRequest leave an operation in kStateRegistered; StartEntry and
 * ConnectEntry connect it once the base list gives it a line. AttachDataSock pairs an incoming
 * up-mode receiver with the registered receiver carrying the same operation number. RenewLines and
 * FallBackToUpRequests put new sockets into operations already listed, reusing each operation's
 * row and cache path.
 */
#include "manage/CReceiveFileSockList.h"

#include "manage/CEngineHub.h"
#include "manage/CNode.h"
#include "net/CCtrlMsgSockList.h"
#include "net/CReceiveDownFileSock.h"
#include "net/CReceiveUpFileSock.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"
#include "store/ListRow.h"

#include <vector>

// Matching uses the number set in StartUpRequest; the first waiting up-mode receiver with that
// number gives way, and Add is called again with that entry. Any socket left unmatched goes to the
// base rule, and false is returned even then.
bool CReceiveFileSockList::AttachDataSock(CBaseSock* sock) {
    if (sock->IsUpFileReceiver()) {
        for (CBaseSockOpe* entry : *this) {
            CBaseSock* waiting = entry->GetDataSock();
            if (waiting && waiting->IsUpFileReceiver() &&
                waiting->GetOperationNumber() == sock->GetOperationNumber()) {
                entry->SetDataSock(sock);
                Add(entry);
                return true;
            }
        }
    }
    CBaseSockOpeList::AttachDataSock(sock);
    return false;
}

void CReceiveFileSockList::StartEntry(CBaseSockOpe* ope) {
    CBaseSock* data = ope->GetDataSock();
    // Receivers past registration or that are not file receivers are left alone, and ShareCap runs
    // only when a connection was started.
    if (data && data->IsFileReceiver() && data->GetState() == kStateRegistered) {
        ConnectEntry(ope);
        // The new line asks its sender for its share of the download cap
        // from its first message on.
        ShareCap();
    }
}

void CReceiveFileSockList::ConnectEntry(CBaseSockOpe* ope) {
    CBaseSock* data = ope->GetDataSock();
    if (!data || data->GetState() != kStateRegistered)
        return;
    // A companion marks down mode: only the companion is connected here, never the receiver.
    if (CFileCtrlComSock* ctrl = ope->GetCtrlSock())
        ctrl->Connect();
    else if (data->IsUpFileReceiver())
        data->Connect();
}

void CReceiveFileSockList::AnnounceClientSpeed() {
    for (CBaseSockOpe* entry : *this) {
        CBaseSock* data = entry->GetDataSock();
        if (data && data->IsFileReceiver() &&
            (data->GetState() == kStateWaiting || data->GetState() == kStateTransferring))
            data->AnnounceClientSpeed();
    }
}

// With `ope`, both its sockets are replaced in place; without it, a new operation owns the pair.
int CReceiveFileSockList::StartDownload(const CStringArrayData& row, const std::string& cachePath,
                                        CBaseSockOpe* ope) {
    auto* receiver = new CReceiveDownFileSock(m_node);
    auto* ctrl = new CFileCtrlComSock(m_node, receiver->GetProtocolName());
    if (ope) {
        ope->SetCtrlSock(ctrl);
        ope->SetDataSock(receiver);
    } else {
        ope = new CBaseSockOpe(ctrl, receiver);
    }
    receiver->SetRequest(row, cachePath);
    // The companion takes the receiver's peer only after the receiver has been given its row.
    ctrl->SetPeer(receiver->GetPeer());
    receiver->SetState(kStateRegistered);
    return Add(ope);
}

int CReceiveFileSockList::StartUpRequest(const CStringArrayData& row, const std::string& cachePath,
                                         CCtrlMsgSockList* ctrlList, CBaseSockOpe* ope) {
    auto* receiver = new CReceiveUpFileSock(m_node);
    // A fresh number per up request, which AttachDataSock later matches against the incoming
    // receiver.
    receiver->SetOperationNumber(m_node.NextOperationNumber());
    receiver->SetCtrlList(ctrlList);
    receiver->SetRequest(row, cachePath);
    if (ope) {
        ope->SetDataSock(receiver);
        ope->SetCtrlSock(nullptr);
    } else {
        ope = new CBaseSockOpe(nullptr, receiver);
    }
    receiver->SetState(kStateRegistered);
    return Add(ope);
}

void CReceiveFileSockList::RenewLines() {
    // Collected first and rebuilt in a second pass, so the list is not being walked while
    // StartDownload or StartUpRequest call Add on it.
    std::vector<CBaseSockOpe*> renewing;
    for (CBaseSockOpe* ope : *this) {
        auto* line = dynamic_cast<CBaseReceiveSock*>(ope->GetDataSock());
        if (line && line->WantsNewLine())
            renewing.push_back(ope);
    }
    for (CBaseSockOpe* ope : renewing) {
        auto* line = dynamic_cast<CBaseReceiveSock*>(ope->GetDataSock());
        // Row, path, id and mode are copied before CloseBoth, as all are needed once the old
        // connections are closed.
        const CItemSockInfo item = line->GetItemInfo();
        const std::uint64_t id = line->GetId();
        const bool up = line->IsUpFileReceiver();
        ope->CloseBoth();
        if (up) {
            // The row's host field picks both the control list and the connection within it.
            const std::string host = listrow::Get(item.GetRow(), listrow::kHost);
            CCtrlMsgSockList* ctrlList = m_node.Hub().FindControlList(host);
            const CCtrlMsgSock* ctrl = ctrlList ? ctrlList->FindByHost(host) : nullptr;
            if (!ctrl || !ctrl->IsOpen()) {
                // No road for an up request now: the line ends unfinished,
                // its file kept for a resume.
                line->SetState(kStateIncomplete);
                continue;
            }
            StartUpRequest(item.GetRow(), item.GetPath(), ctrlList, ope);
        } else {
            StartDownload(item.GetRow(), item.GetPath(), ope);
        }
        // The old line is gone now; the new one keeps its row's id.
        if (CBaseSock* renewed = ope->GetDataSock())
            renewed->KeepId(id);
    }
}

int CReceiveFileSockList::FallBackToUpRequests() {
    int count = 0;
    for (CBaseSockOpe* ope : *this) {
        CBaseSock* data = ope->GetDataSock();
        // Skipped: non-file or up-mode receivers, operations with no companion, and any that
        // already fell back, since a stored reason other than kErrNone marks that.
        if (!data || !data->IsFileReceiver() || data->IsUpFileReceiver() ||
            ope->GetFallbackReason() != kErrNone || !ope->GetCtrlSock())
            continue;
        // Only a file download: a list download has no up-request road.
        if (!dynamic_cast<CReceiveDownFileSock*>(data))
            continue;
        const int reason = data->GetError();
        if (reason != kErrConnect && reason != kErrSocket)
            continue;
        // Both connections must be closed, so a line still trying or transferring is not replaced.
        if (ope->GetCtrlSock()->IsOpen() || data->IsOpen())
            continue;
        const CItemSockInfo item = data->GetItemInfo();
        const CStringArrayData& row = item.GetRow();
        // Field 6 is read below as the uploader's host, so shorter rows are skipped.
        if (row.size() < 7)
            continue;
        CCtrlMsgSockList* ctrlList = m_node.Hub().FindControlList(row[6]);
        const CCtrlMsgSock* ctrl = ctrlList ? ctrlList->FindByHost(row[6]) : nullptr;
        if (!ctrl || !ctrl->IsOpen())
            continue;
        auto* receiver = new CReceiveUpFileSock(m_node);
        receiver->SetOperationNumber(m_node.NextOperationNumber());
        receiver->SetCtrlList(ctrlList);
        receiver->SetRequest(row, item.GetPath());
        // Recording the reason here is what makes the first check above skip this operation on
        // later calls.
        ope->SetFallbackReason(reason);
        ope->SetDataSock(receiver);
        ope->SetCtrlSock(nullptr); // the operation stays where it is listed
        // Registered like any new up request, so StartEntry connects it when the scheduler finds a
        // line.
        receiver->SetState(kStateRegistered);
        ++count;
    }
    return count;
}
