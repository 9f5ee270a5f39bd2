#pragma once
// Small peers for network tests on 127.0.0.1 with ports the system chooses.
#include "net/CConnectIPSock.h"
#include "net/CEngineNotify.h"
#include "net/CListenSock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A raw connection that keeps everything it receives and what happened to it.
class RawPeer : public CAsyncSocketPlus {
public:
    std::string received;
    int connectError = -1; // -1: no outcome yet
    bool closedByPeer = false;

    bool ConnectLoopback(int port);
    bool SendString(const std::string& text) {
        return SendBytes(text.data(), static_cast<int>(text.size())) ==
               static_cast<int>(text.size());
    }

protected:
    void OnConnect(int error) override { connectError = error; }
    void OnReceive(int error) override;
    void OnClose(int error) override;
};

// A listening socket on a system-chosen port. Each accepted connection is
// handed, as a raw handle, to `onAccept` (by default it becomes a RawPeer).
class Acceptor : public CEngineNotify {
public:
    Acceptor();
    ~Acceptor() override;
    int Port() const { return m_listen.LocalPort(); }
    CListenSock& Listener() { return m_listen; }

    std::function<void(int handle)> onAccept;
    std::vector<std::unique_ptr<RawPeer>> raw; // accepted by default

    void OnListenAccept(CListenSock& listener) override;
    bool OnListenJudge(CListenJudge&, const std::string&) override { return false; }
    void OnSockConnect(CCtrlMsgSock&, std::uint32_t) override {}
    void OnUpFileRequest(CCtrlMsgSock&, const std::string&) override {}

private:
    CListenSock m_listen;
};

// A connection that records every message it is given, then lets the
// connection's own handling act on it (unless `handle` is false).
class MessageRecorder : public CConnectIPSock {
public:
    using CConnectIPSock::CConnectIPSock;
    std::vector<std::string> messages;
    bool handle = true;
    bool OnMessage(const std::string& text) override {
        messages.push_back(text);
        return handle ? CConnectIPSock::OnMessage(text) : true;
    }
};
