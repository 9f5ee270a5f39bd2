/*
 * Runs the control connection of one transfer and reaches the data connection through its
 * operation. On connecting it sends the protocol name with kSufCtrl and the operation number,
 * answers each such control record with kSufCntCtrl, and passes any other text to the data
 * connection. Errors, reported codes and state also go to the data connection, and Close may end
 * it.
 */
#include "net/CFileCtrlComSock.h"

#include "net/CBaseSock.h"
#include "net/CBaseSockOpe.h"
#include "net/CNodeContext.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"

CFileCtrlComSock::CFileCtrlComSock(CNodeContext& node, const std::string& protocolName)
    : CConnectIPSock(node), CBaseCommonOpe(protocolName) {
    SetOperationNumber(node.NextOperationNumber());
}

bool CFileCtrlComSock::SendSuffix(const char* suffix) {
    CProtocolBase record(GetProtocolName() + suffix);
    return SendText(record.Build(Node()));
}

CBaseSock* CFileCtrlComSock::GetDataSock() const {
    return GetOperation() ? GetOperation()->GetDataSock() : nullptr;
}

bool CFileCtrlComSock::OnMessage(const std::string& text) {
    GetTimer().Reset();
    CProtocolBase ctrl(GetProtocolName() + kSufCtrl);
    if (ctrl.Parse(text)) {
        SendSuffix(kSufCntCtrl);
        return true;
    }
    if (CBaseSock* data = GetDataSock())
        return data->OnMessage(text);
    return CConnectIPSock::OnMessage(text);
}

void CFileCtrlComSock::SetError(int code, bool tellPeer) {
    if (CBaseSock* data = GetDataSock())
        data->StoreError(code);
    CConnectIPSock::SetError(code, tellPeer);
}

int CFileCtrlComSock::ReportedCode(int code) const {
    if (const CBaseSock* data = GetDataSock())
        return data->ReportedCode(code);
    return CConnectIPSock::ReportedCode(code);
}

// The state passed in is ignored: whatever happens here, the data connection is put in
// kStateConnecting.
void CFileCtrlComSock::SetState(int) {
    if (CBaseSock* data = GetDataSock())
        data->SetState(kStateConnecting);
}

void CFileCtrlComSock::Close() {
    // Read before the base Close, which may change whether this socket counts as open.
    const bool hadSocket = IsOpen();
    CConnectIPSock::Close();
    CBaseSock* data = GetDataSock();
    if (!data)
        return;
    // The data connection ends too, also one that never opened (a download
    // whose connection failed, an up request whose uploader gave up before
    // connecting it): otherwise it would stay "connecting" and hold its line
    // for good.
    const int state = data->GetState();
    const bool started = state >= kStateConnecting && state <= kStateTransferring;
    // A data connection is closed when it is open, or when it was between connecting and
    // transferring while this socket had been open; otherwise it is left as it is.
    if (data->IsOpen() || (hadSocket && started))
        data->Close();
}

void CFileCtrlComSock::OnConnect(int error) {
    CConnectIPSock::OnConnect(error);
    if (error != 0)
        return;
    CProtocolBase opening(GetProtocolName() + kSufCtrl);
    opening.SetNumber(GetOperationNumber());
    if (!SendText(opening.Build(Node())))
        SetError(kErrConnect, true);
}
