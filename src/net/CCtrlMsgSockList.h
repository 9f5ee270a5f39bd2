#pragma once
// The control connections of one side: those this node opened to its
// registered nodes (theCtrlDownList, kept in HostList.txt), or those other
// nodes opened to it (theCtrlUpList).
#include "net/CCtrlMsgSock.h"
#include "store/CArrayList.h"

class CNodeContext;

class CCtrlMsgSockList : public CArrayList<CCtrlMsgSock> {
public:
    explicit CCtrlMsgSockList(CNodeContext& node) : m_node(node) {}

    // Gives the connection this list's target and owner, drops dead
    // connections, and appends it unless it is listed.
    int Add(CCtrlMsgSock* conn);
    // Every 30 s: ends connections silent for more than 120000 ms (1014) and
    // pings the others (1014 when a ping cannot be sent). A connection whose
    // peer's name is still being looked up is left to wait for the answer.
    void KeepAlive();
    int CountOpen() const;
    // HostList.txt := every connection not in state -1: host, port, nickname.
    bool SaveHostList() const;
    // A registered node; nothing connects yet.
    CCtrlMsgSock* AddNode(const std::string& host, int port, const std::string& nickname);
    // Adds the rows of HostList.txt with three fields and a nonzero port.
    void LoadHostList();
    // The first open connection whose peer host is `host`, byte for byte.
    CCtrlMsgSock* FindByHost(const std::string& host) const;
    void SetNotifyTarget(CEngineNotify* target) { m_target = target; }
    void RemoveDead();

private:
    CNodeContext& m_node;
    CEngineNotify* m_target = nullptr;
};
