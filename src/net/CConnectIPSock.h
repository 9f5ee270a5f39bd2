#pragma once
// Every connection between two nodes: the socket with its peer record, error
// code, state, changed mark and activity timer.
//
// Messages: each read is cut into the messages it holds (SplitMessages) and
// they are handled one after another by OnMessage. A connection can hold its
// later messages back for a while (DeferMessages); other connections go on
// meanwhile, and the held messages are handled in order afterwards.
#include "net/CConnectIPData.h"
#include "net/CConnectSock.h"
#include "net/SockState.h"
#include "platform/CTimeMmanager.h"
#include "protocol/ErrorCodes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class CNodeContext;
namespace platform {
class Timer;
}

class CConnectIPSock : public CConnectSock {
public:
    explicit CConnectIPSock(CNodeContext& node);
    ~CConnectIPSock() override;

    CNodeContext& Node() const { return m_node; }
    // This connection's number: counted up in the process and never reused,
    // so a host can tell a new connection from one freed before it, even at
    // the same address. (Operation numbers cannot serve: a connection that
    // arrives carries the peer's number, and a peer's numbers repeat.)
    std::uint64_t GetId() const { return m_id; }
    // A connection that takes the place of another in the same row (a line
    // that goes on on a new pair of connections) keeps that one's id.
    void KeepId(std::uint64_t id) { m_id = id; }

    virtual void Disconnect() { Close(); }
    // Takes over an accepted connection, then reads the peer's address.
    virtual bool AttachAccepted(int handle);
    // Base: the text as an error report; anything else is error 1003.
    // True when the text was recognised.
    virtual bool OnMessage(const std::string& text);
    // Opens a stream socket on any local port; 1001 when that fails.
    virtual bool OpenStream(int type);
    // Opens and connects to the peer; on any failure error 1000 and false.
    virtual bool Connect();
    virtual std::string GetItemName() const { return {}; }
    // The peer := the remote address and port of the socket.
    void FetchPeerName();
    CConnectIPData GetPeer() const { return m_peer; }
    virtual void SetPeer(const CConnectIPData& peer) { m_peer = peer; }
    virtual void SetPeerAddress(const std::string& host, int port, const std::string& nickname);
    void SetPeerNickname(const std::string& nickname) { m_peer.SetNickname(nickname); }
    // "nickname ( host:port )"
    std::string GetDisplayName() const;
    virtual void StoreError(int code);
    // Records the code and acts on it: tells the peer when the code calls for
    // it, and closes the connection.
    virtual void SetError(int code, bool tellPeer);
    // The number the peer is told for `code` (ReportedCode of ErrorCodes.h;
    // a line that knows better says so).
    virtual int ReportedCode(int code) const { return ::ReportedCode(code); }
    int GetError() const { return m_error.load(); }
    virtual std::string GetErrorText() const;
    bool TakeChanged() { return m_changed.exchange(false); }
    void MarkChanged() { m_changed.store(true); }
    // A connection in state -1 stays in it.
    virtual void SetState(int state);
    int GetState() const { return m_state.load(); }
    CTimeMmanager& GetTimer() { return m_timer; }

    bool ConnectTo(const std::string& host, int port) override;

    // How often a hold with a condition looks at it (DeferMessages).
    static constexpr std::uint32_t kDeferLookMs = 5;

    // Holds back the messages after the current one until `ms` have passed
    // (a timer of the node's), then runs `then` and handles the held messages.
    // With `ready`, the hold ends sooner: at the first look, every
    // kDeferLookMs, at which `ready` holds.
    void DeferMessages(std::uint32_t ms, std::function<void()> then,
                       std::function<bool()> ready = {});
    // Messages received but not handled yet (they move with a connection
    // that is handed to another object).
    std::deque<std::string> TakePendingMessages();
    // Handles messages that arrived before this object owned the connection.
    void HandleMessages(std::deque<std::string> messages);

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;
    // Handles the held messages in order until none is left, the connection
    // closes, or a handler defers the rest.
    void DrainInbox();

private:
    void EndDeferral();

    static inline std::atomic<std::uint64_t> s_lastId{0};
    std::uint64_t m_id = ++s_lastId;
    CNodeContext& m_node;
    CConnectIPData m_peer;
    std::atomic<bool> m_changed{false};
    std::atomic<int> m_error{0};
    std::atomic<int> m_state{0};
    CTimeMmanager m_timer;

    std::deque<std::string> m_inbox;
    bool m_draining = false;
    bool m_deferred = false;
    std::function<void()> m_afterDefer;
    std::function<bool()> m_deferReady;
    std::unique_ptr<platform::Timer> m_deferTimer;
    std::unique_ptr<platform::Timer> m_deferLook;
};
