/*
 * Ties an operation to its two connections; each connection set here is told its operation, so its
 * own calls (the data connection's Close and SetError) can reach the companion and the owning
 * list. When the data connection is replaced, an up-mode receiver's request is copied over first,
 * then the old connection's workers are stopped.
 */
#include "net/CBaseSockOpe.h"

CBaseSockOpe::CBaseSockOpe(CFileCtrlComSock* ctrl, CBaseSock* data) {
    SetCtrlSock(ctrl);
    SetDataSock(data);
}

CBaseSockOpe::~CBaseSockOpe() {
    // The companion goes first, then the data connection (its threads ended
    // while it is still whole).
    m_ctrl.Free();
    if (CBaseSock* data = GetDataSock())
        data->StopWorkers();
    m_data.Free();
}

void CBaseSockOpe::SetDataSock(CBaseSock* sock) {
    // Must run before m_data changes, because it reads the old connection through GetDataSock.
    TakeOverItemInfo(sock);
    if (CBaseSock* old = GetDataSock(); old && old != sock)
        old->StopWorkers();
    m_data.Set(sock);
    if (sock)
        sock->SetOperation(this);
}

void CBaseSockOpe::SetCtrlSock(CFileCtrlComSock* ctrl) {
    m_ctrl.Set(ctrl);
    if (ctrl)
        ctrl->SetOperation(this);
}

void CBaseSockOpe::CloseBoth() {
    if (CFileCtrlComSock* ctrl = GetCtrlSock())
        ctrl->Close();
    if (CBaseSock* data = GetDataSock())
        data->Close();
}

void CBaseSockOpe::SetPeerBoth(const CConnectIPData& peer) {
    if (CFileCtrlComSock* ctrl = GetCtrlSock())
        ctrl->SetPeer(peer);
    if (CBaseSock* data = GetDataSock())
        data->SetPeer(peer);
}

void CBaseSockOpe::TakeOverItemInfo(CBaseSock* newSock) {
    CBaseSock* old = GetDataSock();
    if (newSock && old && newSock != old && newSock->IsUpFileReceiver() && old->IsUpFileReceiver())
        newSock->SetItemInfo(old->GetItemInfo());
}
