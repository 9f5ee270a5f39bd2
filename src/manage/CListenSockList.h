#pragma once
// The accepted connections that have not sent their first message yet.
// At most 31 are held: when a new one is accepted, finished judges are
// dropped, and the oldest beyond 30 are closed and dropped.
#include "net/CListenJudge.h"
#include "store/CArrayList.h"

class CListenSock;
class CNode;

class CListenSockList : public CArrayList<CListenJudge> {
public:
    static constexpr std::size_t kMaxKept = 30;

    explicit CListenSockList(CNode& node) : m_node(node) {}

    // Accepts the waiting connection into a new judge and adds it.
    void AcceptFrom(CListenSock& listener);
    int Add(CListenJudge* judge);
    void SetNotifyTarget(CEngineNotify* target) { m_target = target; }
    void RemoveDead();
    // Closes, without a word, every judge silent for more than 30000 ms.
    void CloseStale();

private:
    CNode& m_node;
    CEngineNotify* m_target = nullptr;
};
