/*
 * Builds the node-to-node connection on CConnectSock: socket events update state and error, and
 * received text becomes queued messages handled one at a time. SetError records each new code
 * once, may send an error report to the peer, then disconnects. SetState and ConnectTo clear the
 * error on registration and on each new attempt. DeferMessages pauses the inbox using the node's
 * timers, and EndDeferral resumes it.
 */
#include "net/CConnectIPSock.h"

#include "net/CNodeContext.h"
#include "platform/HostAddress.h"
#include "platform/Timer.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"

#include <utility>

CConnectIPSock::CConnectIPSock(CNodeContext& node) : m_node(node) {
    SetResolver(&node.Resolver());
}

CConnectIPSock::~CConnectIPSock() = default;

bool CConnectIPSock::AttachAccepted(int handle) {
    if (!Attach(handle))
        return false;
    // Only host and port come from the socket; the nickname is left as it was.
    FetchPeerName();
    return true;
}

bool CConnectIPSock::OnMessage(const std::string& text) {
    CProtocolBase report(kMsgError);
    if (report.Parse(text)) {
        // A report from the peer is mapped to a local code and is not echoed back, because
        // tellPeer is false.
        SetError(LocalCodeForReport(report.GetNumber()), false);
        return true;
    }
    // Any other text is a protocol error, and the peer is told of it.
    SetError(kErrProtocol, true);
    return false;
}

bool CConnectIPSock::OpenStream(int type) {
    if (OpenSocket(type, 0))
        return true;
    SetError(kErrSocket, true);
    return false;
}

bool CConnectIPSock::Connect() {
    // ConnectTo runs only if the socket opened. Either failure ends with kErrConnect stored, even
    // after OpenStream stored kErrSocket, because SetError only skips a repeated code.
    if (OpenStream(1) && ConnectTo(m_peer.GetHost(), m_peer.GetPort()))
        return true;
    SetError(kErrConnect, true);
    return false;
}

void CConnectIPSock::FetchPeerName() {
    std::string host;
    int port = -1;
    // If the name cannot be read, the peer record keeps its old host and port.
    if (GetPeerName(host, port)) {
        m_peer.SetHost(host);
        m_peer.SetPort(port);
    }
}

void CConnectIPSock::SetPeerAddress(const std::string& host, int port,
                                    const std::string& nickname) {
    m_peer.SetHost(host);
    m_peer.SetPort(port);
    m_peer.SetNickname(nickname);
}

std::string CConnectIPSock::GetDisplayName() const {
    return m_peer.GetNickname() + " ( " +
           platform::JoinHostPort(m_peer.GetHost(), m_peer.GetPort()) + " )";
}

void CConnectIPSock::StoreError(int code) {
    m_error.store(code);
    MarkChanged();
}

void CConnectIPSock::SetError(int code, bool tellPeer) {
    // A repeated code does nothing: there is no second report and no second disconnect.
    if (code == m_error.load())
        return;
    StoreError(code);
    // kErrNone only clears the stored code; the connection stays open.
    if (code == kErrNone)
        return;
    if (CodeTellsPeer(code) && tellPeer && IsOpen()) {
        CProtocolBase report(kMsgError);
        report.SetNumber(ReportedCode(code));
        // If the report cannot be sent, the stored code becomes kErrSend instead.
        if (!SendText(report.Build(m_node)))
            StoreError(kErrSend);
    }
    Disconnect();
}

std::string CConnectIPSock::GetErrorText() const {
    return ::GetErrorText(m_error.load());
}

void CConnectIPSock::SetState(int state) {
    if (m_state.load() != kStateDead) {
        m_state.store(state);
        // Reaching kStateRegistered clears any error left from earlier steps.
        if (state == kStateRegistered)
            SetError(kErrNone, true);
    }
    MarkChanged();
}

bool CConnectIPSock::ConnectTo(const std::string& host, int port) {
    SetState(kStateConnecting);
    // Clearing the error lets a retry after a failure store and report the same code again.
    SetError(kErrNone, true);
    bool started = CConnectSock::ConnectTo(host, port);
    if (!started)
        SetError(kErrConnect, true);
    return started;
}

void CConnectIPSock::OnConnect(int error) {
    CConnectSock::OnConnect(error);
    if (error != 0)
        SetError(kErrConnect, true);
    else
        SetState(kStateConnected);
}

void CConnectIPSock::OnReceive(int error) {
    CConnectSock::OnReceive(error);
    if (error != 0)
        return;
    // Messages from one read are queued behind any held ones, so their order is kept across
    // deferrals.
    for (auto& message : SplitMessages(ReceiveText()))
        m_inbox.push_back(std::move(message));
    DrainInbox();
}

void CConnectIPSock::OnClose(int error) {
    CConnectSock::OnClose(error);
    Disconnect();
}

void CConnectIPSock::DrainInbox() {
    if (m_draining)
        return; // a handler that reads more lets the outer loop go on
    m_draining = true;
    // The loop stops while deferred; EndDeferral drains again.
    while (!m_inbox.empty() && !m_deferred) {
        std::string message = std::move(m_inbox.front());
        m_inbox.pop_front();
        OnMessage(message);
        if (!IsOpen() && !m_deferred)
            m_inbox.clear(); // closed or handed on: what follows has no addressee here
    }
    m_draining = false;
}

void CConnectIPSock::DeferMessages(std::uint32_t ms, std::function<void()> then,
                                   std::function<bool()> ready) {
    m_deferred = true;
    m_afterDefer = std::move(then);
    m_deferReady = std::move(ready);
    // Both timers are made once and reused; a new hold restarts the timer and replaces the earlier
    // then and ready.
    if (!m_deferTimer)
        m_deferTimer = m_node.Timers().MakeTimer([this] { EndDeferral(); });
    m_deferTimer->Start(ms, false);
    if (!m_deferReady)
        return;
    if (!m_deferLook) {
        m_deferLook = m_node.Timers().MakeTimer([this] {
            if (m_deferReady && m_deferReady())
                EndDeferral();
        });
    }
    m_deferLook->Start(kDeferLookMs, true);
}

void CConnectIPSock::EndDeferral() {
    // The timer and a look can both fire; the flag lets only the first one end the hold.
    if (!m_deferred)
        return;
    m_deferred = false;
    m_deferTimer->Stop();
    if (m_deferLook)
        m_deferLook->Stop();
    m_deferReady = nullptr;
    // then is moved out before it runs, so it may set a new hold; in that case the DrainInbox
    // below stops at once.
    auto then = std::move(m_afterDefer);
    m_afterDefer = nullptr;
    if (then)
        then();
    DrainInbox();
}

std::deque<std::string> CConnectIPSock::TakePendingMessages() {
    // The inbox is left empty, so messages taken here are not also handled here.
    return std::exchange(m_inbox, {});
}

void CConnectIPSock::HandleMessages(std::deque<std::string> messages) {
    // Appended after anything already queued.
    for (auto& message : messages)
        m_inbox.push_back(std::move(message));
    DrainInbox();
}
