/*
 * Loopback test peers: RawPeer keeps everything it receives and closes when its peer does;
 * Acceptor listens on a port the system picks and hands each accepted socket's handle to onAccept,
 * or wraps it in a RawPeer it keeps.
 */
#include "support/LoopbackPeers.h"

#include <stdexcept>

bool RawPeer::ConnectLoopback(int port) {
    return OpenSocket(1, 0) && ConnectTo("127.0.0.1", port);
}

void RawPeer::OnReceive(int) {
    char buffer[65536];
    int n = ReceiveBytes(buffer, sizeof buffer);
    if (n > 0)
        received.append(buffer, static_cast<std::size_t>(n));
}

void RawPeer::OnClose(int) {
    closedByPeer = true;
    Close();
}

Acceptor::Acceptor() {
    if (!m_listen.Listen(0))
        throw std::runtime_error("cannot listen on a free port");
    m_listen.SetNotify(this);
}

Acceptor::~Acceptor() {
    // Unhooked first, since m_listen outlives this body.
    m_listen.SetNotify(nullptr);
}

void Acceptor::OnListenAccept(CListenSock& listener) {
    CAsyncSocketPlus holder;
    if (!listener.AcceptInto(holder))
        return;
    int handle = holder.Detach();
    if (onAccept) {
        onAccept(handle);
        return;
    }
    auto peer = std::make_unique<RawPeer>();
    peer->Attach(handle);
    raw.push_back(std::move(peer));
}
