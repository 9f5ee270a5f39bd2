#pragma once
// The four things the engine hands to its host (the notification hub): the
// only calls that go from engine objects up to the layer that builds new
// connections and transfers. "Sent" ones are handled before the caller goes
// on; the size answer is "posted": handled later from the event loop, in
// queue order, and ignored if its connection is gone by then.
#include <cstdint>
#include <string>

class CListenSock;
class CListenJudge;
class CCtrlMsgSock;

class CEngineNotify {
public:
    virtual ~CEngineNotify() = default;
    // Sent: a connection waits on the listening port; the handler accepts it.
    virtual void OnListenAccept(CListenSock& listener) = 0;
    // Sent: an accepted connection's first message. True when it was
    // recognised and the connection handed on.
    virtual bool OnListenJudge(CListenJudge& judge, const std::string& text) = 0;
    // Posted: a control connection learned the peer's list size (low 32 bits).
    virtual void OnSockConnect(CCtrlMsgSock& ctrl, std::uint32_t listSize) = 0;
    // Sent: a peer asks this node to push a file.
    virtual void OnUpFileRequest(CCtrlMsgSock& ctrl, const std::string& text) = 0;
};
