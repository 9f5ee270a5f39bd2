/*
 * Accepts waiting connections into new judges held by this list, pruning the list on each add, and
 * pauses a listener on a node timer when accepting fails for lack of descriptors. AcceptFrom
 * drives the flow; PauseAccepting and ResumeAccepting share m_paused, m_pausedListener and a timer
 * made on first need, while CloseStale is called separately to close silent judges.
 */
#include "manage/CListenSockList.h"

#include "manage/CNode.h"
#include "net/CListenSock.h"
#include "platform/Timer.h"

CListenSockList::CListenSockList(CNode& node) : m_node(node) {}

CListenSockList::~CListenSockList() = default;

void CListenSockList::AcceptFrom(CListenSock& listener) {
    // The judge is owned here until Add takes the raw pointer; a failed accept destroys it on
    // return.
    auto judge = std::make_unique<CListenJudge>(m_node);
    if (!listener.AcceptInto(*judge)) {
        if (platform::AsyncSocket::IsOutOfDescriptors(listener.LastAcceptError()))
            PauseAccepting(listener);
        return; // otherwise the connection went away before it was taken
    }
    // Any accept that works ends the spell, so onAcceptPaused hears false once per spell.
    if (m_paused) {
        m_paused = false;
        if (onAcceptPaused)
            onAcceptPaused(false);
    }
    judge->FetchPeerName();
    Add(judge.release());
}

void CListenSockList::PauseAccepting(CListenSock& listener) {
    listener.PauseAccepting();
    m_pausedListener = &listener;
    // Made on the first pause only; later pauses restart the same timer.
    if (!m_resume)
        m_resume = m_node.Timers().MakeTimer([this] { ResumeAccepting(); });
    m_resume->Start(kAcceptPauseMs, false);
    if (m_paused)
        return; // said once per spell
    m_paused = true;
    if (onAcceptPaused)
        onAcceptPaused(true);
}

void CListenSockList::ResumeAccepting() {
    // A socket that stopped listening, or listens anew, reports by itself.
    if (m_pausedListener)
        m_pausedListener->ResumeAccepting();
    m_pausedListener = nullptr;
}

int CListenSockList::Add(CListenJudge* judge) {
    judge->SetJudgeNotify(m_target);
    RemoveDead();
    return AddPointer(judge);
}

void CListenSockList::RemoveDead() {
    // The index advances only when nothing was removed, since RemoveAt brings the next entry to
    // the same index.
    for (std::size_t i = 0; i < GetSize();) {
        if (GetAt(i)->GetState() == kStateDead)
            RemoveAt(i);
        else
            ++i;
    }
    while (GetSize() > kMaxKept) {
        GetAt(0)->Disconnect();
        RemoveAt(0);
    }
}

void CListenSockList::CloseStale() {
    for (CListenJudge* judge : *this) {
        if (judge->IsOpen() && judge->GetTimer().Elapsed() > CListenJudge::kSilenceMs)
            judge->Disconnect();
    }
}
