/*
 * Receives a file by asking the uploader over the open control connection to the row's host, then
 * waiting for the uploader to connect. Tick and Close turn a request that never got its connection
 * into 1006, and the uploader's up-info record is answered at once with the init-up reply.
 */
#include "net/CReceiveUpFileSock.h"

#include "net/CCtrlMsgSockList.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"
#include "store/ListRow.h"

bool CReceiveUpFileSock::Connect() {
    const CStringArrayData& row = GetItemInfo().GetRow();
    // Only a row with exactly listrow::kFieldCount fields, and only when a control list is set, is
    // looked up; otherwise the request fails with 1006.
    CCtrlMsgSock* ctrl = m_ctrlList && row.size() == listrow::kFieldCount
                             ? m_ctrlList->FindByHost(listrow::Get(row, listrow::kHost))
                             : nullptr;
    if (ctrl) {
        bool sent = ctrl->SendUpRequest(row, GetOperationNumber());
        SetState(kStateConnecting);
        if (sent)
            return true;
    }
    SetError(kErrUpMode, true);
    return false;
}

void CReceiveUpFileSock::Tick() {
    CReceiveDownFileSock::Tick();
    // Waiting for the uploader: the request went out (state 3) and no
    // connection of the transfer has come.
    if (GetState() == kStateConnecting && !GetCtrlSock() && !IsOpen() &&
        GetTimer().Elapsed() > kStallMs)
        SetError(kErrUpMode, true);
}

void CReceiveUpFileSock::Close() {
    if (!IsOpen() && GetState() == kStateConnecting && GetCtrlSock() && GetError() == kErrNone)
        StoreError(kErrUpMode);
    CReceiveDownFileSock::Close();
}

bool CReceiveUpFileSock::OnMessage(const std::string& text) {
    CProtocolBaseFileName info(Name(kSufUpInfo));
    if (info.Parse(text)) {
        SendInitUp();
        return true;
    }
    return CReceiveDownFileSock::OnMessage(text);
}
