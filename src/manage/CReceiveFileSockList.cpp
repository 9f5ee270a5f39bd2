#include "manage/CReceiveFileSockList.h"

#include "manage/CNode.h"
#include "net/CReceiveDownFileSock.h"
#include "protocol/MessageNames.h"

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
    ctrl->SetPeer(receiver->GetPeer());
    receiver->SetState(kStateRegistered);
    return Add(ope);
}
