#include "manage/CListenSockList.h"

#include "manage/CNode.h"
#include "net/CListenSock.h"

void CListenSockList::AcceptFrom(CListenSock& listener) {
    auto* judge = new CListenJudge(m_node);
    listener.AcceptInto(*judge);
    judge->FetchPeerName();
    Add(judge);
}

int CListenSockList::Add(CListenJudge* judge) {
    judge->SetJudgeNotify(m_target);
    RemoveDead();
    return AddPointer(judge);
}

void CListenSockList::RemoveDead() {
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
