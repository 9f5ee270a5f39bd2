/*
 * Drives the control connection between two nodes: a fresh connection sends the size query, and
 * incoming text is tried as size question, size answer, up request and ping, in that order, before
 * the base handler. A question is checked against the open-connection limit and the version, then
 * answered; an answer or an up request goes to the notification target.
 */
#include "net/CCtrlMsgSock.h"

#include "net/CCtrlMsgSockList.h"
#include "net/CEngineNotify.h"
#include "net/CNodeContext.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"
#include "store/ListRow.h"

bool CCtrlMsgSock::Refresh() {
    return IsOpen() ? SendSizeQuery() : Connect();
}

bool CCtrlMsgSock::SendUpRequest(const CStringArrayData& row, int operationNumber) {
    CProtocolBaseFileName request(kMsgCtrlReqUp);
    request.SetNumber(operationNumber);
    request.SetFile(-1, listrow::Get(row, listrow::kPath));
    return SendText(request.Build(Node()));
}

bool CCtrlMsgSock::SendPing() {
    CProtocolBaseFileName ping(kMsgCtrlPing);
    ping.SetFile(-1, std::string());
    return SendText(ping.Build(Node()));
}

bool CCtrlMsgSock::SendSizeQuery() {
    return SendSizeRecord(GetPeer().IsPortZero() ? kMsgCtrlSizeAns : kMsgCtrlSizeQue);
}

bool CCtrlMsgSock::SendSizeRecord(const char* name) {
    CProtocolCtrlInit record(name);
    return SendText(record.Build(Node()));
}

void CCtrlMsgSock::Close() {
    CConnectIPSock::Close();
    SetState(kStateIncomplete);
}

void CCtrlMsgSock::OnConnect(int error) {
    CConnectIPSock::OnConnect(error);
    if (error != 0 || !SendSizeQuery())
        SetError(kErrConnect, true);
}

bool CCtrlMsgSock::OnMessage(const std::string& text) {
    // Any message counts as a sign of life; the owner list's keep-alive compares this timer with
    // kSilenceMs.
    GetTimer().Reset();
    CProtocolCtrlInit question(kMsgCtrlSizeQue);
    if (question.Parse(text)) {
        // Refused with 1010 when the owner list holds more than kMaxOpen (30) open connections;
        // true still means the text was handled.
        if (m_ownerList && m_ownerList->CountOpen() > kMaxOpen) {
            SetError(kErrLinesFull, true);
            return true;
        }
        if (!question.IsVersionOk()) {
            SetError(kErrVersion, true);
            return true;
        }
        // Later size queries depend on this port: when it is 0, SendSizeQuery sends an answer
        // instead of asking.
        CConnectIPData peer = GetPeer();
        peer.SetPort(question.GetPeerPort());
        SetPeer(peer);
        if (!SendSizeRecord(kMsgCtrlSizeAns))
            SetError(kErrSend, true);
        return true;
    }
    CProtocolCtrlInit answer(kMsgCtrlSizeAns);
    if (answer.Parse(text)) {
        if (m_target)
            m_target->OnSockConnect(*this, static_cast<std::uint32_t>(answer.GetOffset()));
        return true;
    }
    CProtocolBaseFileName request(kMsgCtrlReqUp);
    if (request.Parse(text)) {
        if (m_target)
            m_target->OnUpFileRequest(*this, text);
        return true;
    }
    CProtocolBaseFileName ping(kMsgCtrlPing);
    if (ping.Parse(text))
        return true;
    return CConnectIPSock::OnMessage(text);
}
