#pragma once
// The accepted connections that have not sent their first message yet.
// At most 31 are held: when a new one is accepted, finished judges are
// dropped, and the oldest beyond 30 are closed and dropped.
//
// When no descriptor is left for a new connection (the process's or the
// system's table is full), the connection stays in the system's queue and the
// listening socket would report it again at once, for ever. Accepting then
// pauses instead: the listening socket is left alone for kAcceptPauseMs (node
// timers), then tried again; connections that came meanwhile are taken as
// soon as descriptors are free. onAcceptPaused hears of the first failure of
// a spell (true) and of the first connection accepted after it (false).
#include "net/CListenJudge.h"
#include "store/CArrayList.h"

#include <functional>
#include <memory>

class CListenSock;
class CNode;
namespace platform {
class Timer;
}

class CListenSockList : public CArrayList<CListenJudge> {
public:
    static constexpr std::size_t kMaxKept = 30;
    static constexpr std::uint32_t kAcceptPauseMs = 250;

    explicit CListenSockList(CNode& node);
    ~CListenSockList() override;

    // Accepts the waiting connection into a new judge and adds it.
    void AcceptFrom(CListenSock& listener);
    int Add(CListenJudge* judge);
    void SetNotifyTarget(CEngineNotify* target) { m_target = target; }
    void RemoveDead();
    // Closes, without a word, every judge silent for more than 30000 ms.
    void CloseStale();
    // Accepting waits for descriptors to be freed.
    bool IsAcceptPaused() const { return m_paused; }

    std::function<void(bool paused)> onAcceptPaused;

private:
    void PauseAccepting(CListenSock& listener);
    void ResumeAccepting();

    CNode& m_node;
    CEngineNotify* m_target = nullptr;
    bool m_paused = false; // a spell without descriptors, until an accept works
    CListenSock* m_pausedListener = nullptr;
    std::unique_ptr<platform::Timer> m_resume;
};
