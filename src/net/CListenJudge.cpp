/*
 * Judges an accepted connection by its first message: the notification target takes it, or the
 * peer gets 1003; after a receive or a close, the judge is marked dead.
 */
#include "net/CListenJudge.h"

#include "net/CEngineNotify.h"
#include "protocol/ErrorCodes.h"

bool CListenJudge::OnMessage(const std::string& text) {
    bool taken = m_target && m_target->OnListenJudge(*this, text);
    if (!taken)
        SetError(kErrProtocol, true);
    return taken;
}

void CListenJudge::OnReceive(int error) {
    CConnectIPSock::OnReceive(error);
    SetState(kStateDead);
}

void CListenJudge::OnClose(int) {
    OnMessage(std::string());
    Close();
    SetState(kStateDead);
}
