#include "net/CBaseSock.h"

#include "net/CBaseSockOpe.h"
#include "net/CBaseSockOpeList.h"
#include "net/CFileCtrlComSock.h"
#include "net/CNodeContext.h"
#include "platform/CodePage.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"

CBaseSock::CBaseSock(CNodeContext& node, const std::string& protocolName)
    : CConnectIPSock(node), CBaseCommonOpe(protocolName) {
    GetTimer().SetInterval(kRatePeriodMs);
}

void CBaseSock::Tick() {
    int state = GetState();
    if ((state == kStateTransferring || state == kStateConnecting) &&
        GetTimer().Elapsed() > kStallMs)
        SetError(kErrSlow, true);
}

bool CBaseSock::AdoptAccepted(int handle, int operationNumber, const std::string& nickname) {
    bool attached = AttachAccepted(handle);
    SetOperationNumber(operationNumber);
    SetPeerNickname(nickname);
    return attached;
}

int CBaseSock::GetSecondsLeft() const {
    int rate = GetRate();
    if (rate == 0)
        return 0;
    return static_cast<int>((m_item.GetSize() - m_item.GetPosition()) / rate / 1000);
}

CFileCtrlComSock* CBaseSock::GetCtrlSock() const {
    return GetOperation() ? GetOperation()->GetCtrlSock() : nullptr;
}

void CBaseSock::CountBytes(std::int64_t bytes) {
    m_byteCounter.fetch_add(bytes);
    CTimeMmanager& timer = GetTimer();
    if (timer.IntervalPassed()) {
        std::uint32_t elapsed = timer.Elapsed();
        m_rate.store(
            static_cast<int>(m_byteCounter.exchange(0) / static_cast<std::int64_t>(elapsed)));
        timer.Reset();
    }
}

bool CBaseSock::ConnectTo(const std::string& host, int port) {
    GetTimer().Reset();
    return CConnectIPSock::ConnectTo(host, port);
}

void CBaseSock::SetState(int state) {
    if (state == kStateTransferring) {
        // Also set by a sending thread; it neither queues nor frees a line.
        CConnectIPSock::SetState(state);
        return;
    }
    GetTimer().Reset();
    const int before = GetState();
    CConnectIPSock::SetState(state);
    // A transfer that was queued, or that left a line, lets the list start
    // the next one now rather than at its next pass.
    CBaseSockOpeList* list = GetOperation() ? GetOperation()->GetOwnerList() : nullptr;
    if (list && GetState() != before)
        list->RequestStart();
}

void CBaseSock::SetPeer(const CConnectIPData& peer) {
    CConnectIPSock::SetPeer(peer);
    SetState(kStatePeerSet);
}

void CBaseSock::SetPeerAddress(const std::string& host, int port, const std::string& nickname) {
    CConnectIPSock::SetPeerAddress(host, port, nickname);
    SetState(kStatePeerSet);
}

void CBaseSock::Close() {
    const bool wasOpen = IsOpen();
    CConnectIPSock::Close();
    if (GetState() != kStateComplete)
        SetState(kStateIncomplete);
    m_rate.store(0);
    MarkChanged();
    // A transfer whose data connection has ended is over, whatever ended it:
    // its control connection goes too, without a word (the peer sees it
    // close). Nothing is kept open for a row that only shows the outcome.
    if (CFileCtrlComSock* ctrl = GetCtrlSock(); wasOpen && ctrl && ctrl->IsOpen())
        ctrl->Close();
}

void CBaseSock::SetError(int code, bool tellPeer) {
    if (CFileCtrlComSock* ctrl = GetCtrlSock()) {
        ctrl->SetError(code, tellPeer);
        return;
    }
    if (code == GetError())
        return;
    if (code != kErrNone)
        Close();
    StoreError(code);
}

bool CBaseSock::OnMessage(const std::string& text) {
    CProtocolBase cntCtrl(Name(kSufCntCtrl));
    if (cntCtrl.Parse(text)) {
        Connect();
        return true;
    }
    return CConnectIPSock::OnMessage(text);
}

void CBaseSock::OnConnect(int error) {
    CConnectIPSock::OnConnect(error);
    if (error != 0)
        return;
    CProtocolBase opening(Name(kSufFile));
    opening.SetNumber(GetOperationNumber());
    if (!SendText(opening.Build(Node())))
        SetError(kErrConnect, true);
}
