/*
 * Keeps transfer operations in list order and drives them. Add and the two Attach methods pair
 * connections into operations. Schedule and StartWaiting run start passes, and m_scheduling keeps
 * those passes from nesting. RemoveDead and RemoveLetGo drop finished entries after closing both
 * of their connections. Starting an entry is left to StartEntry, which does nothing here, and line
 * renewal is left to RenewLines; CountBusy counts data states from kStateConnecting to
 * kStateTransferring against m_lineLimit.
 */
#include "net/CBaseSockOpeList.h"

#include "net/BandwidthShares.h"

#include <algorithm>
#include <vector>

CBaseSockOpeList::~CBaseSockOpeList() {
    // The starter is cleared first, so any entry whose state changes while RemoveAll deletes it
    // finds no starter, and RequestStart returns at once.
    m_starter = nullptr;
    RemoveAll();
}

int CBaseSockOpeList::Add(CBaseSockOpe* ope) {
    ope->SetOwnerList(this);
    if (ope->GetDataSock() && ope->GetCtrlSock())
        ope->GetDataSock()->SetOperationNumber(ope->GetCtrlSock()->GetOperationNumber());
    RemoveDead();
    RequestStart();
    return AddPointer(ope);
}

void CBaseSockOpeList::AttachCtrlSock(CFileCtrlComSock* ctrl) {
    for (CBaseSockOpe* entry : *this) {
        CBaseSock* data = entry->GetDataSock();
        if (data && data->IsUpFileReceiver() &&
            data->GetOperationNumber() == ctrl->GetOperationNumber()) {
            entry->SetCtrlSock(ctrl);
            // The entry is already listed; going through Add again gives the data connection the
            // new companion's number, removes dead entries and asks for a start.
            Add(entry);
            return;
        }
    }
    Add(new CBaseSockOpe(ctrl, nullptr));
}

bool CBaseSockOpeList::AttachDataSock(CBaseSock* sock) {
    // Among the operations of the same number and host, the best has the
    // same nickname (several nodes behind one address draw the same numbers)
    // and no data connection yet; the first of equal ones wins.
    CBaseSockOpe* match = nullptr;
    // Same nickname adds 2 and no data connection yet adds 1, so a same-nickname entry that
    // already has a data connection (2) beats an other-nickname entry without one (1). best starts
    // at -1, so even a score of 0 matches.
    int best = -1;
    const CConnectIPData peer = sock->GetPeer();
    for (CBaseSockOpe* entry : *this) {
        CFileCtrlComSock* ctrl = entry->GetCtrlSock();
        if (!ctrl || !ctrl->IsOpen() || ctrl->GetOperationNumber() != sock->GetOperationNumber())
            continue;
        const CConnectIPData ctrlPeer = ctrl->GetPeer();
        if (ctrlPeer.GetHost() != peer.GetHost())
            continue;
        const int score =
            (ctrlPeer.GetNickname() == peer.GetNickname() ? 2 : 0) + (entry->GetDataSock() ? 0 : 1);
        if (score > best) {
            best = score;
            match = entry;
        }
    }
    if (match) {
        match->SetDataSock(sock);
        Add(match);
        return true;
    }
    // Nothing matched, so the connection gets an operation with no companion, and the caller
    // learns this from false.
    Add(new CBaseSockOpe(nullptr, sock));
    return false;
}

void CBaseSockOpeList::Schedule() {
    // Guards against re-entry from a callback made during the pass.
    if (m_scheduling)
        return;
    m_scheduling = true;
    TickAll();
    RemoveDead();
    StartInOrder();
    m_scheduling = false;
}

void CBaseSockOpeList::StartWaiting() {
    // The flag is cleared before the guard, so a request made during this pass, or during
    // Schedule, calls the starter again instead of being swallowed.
    m_startRequested = false;
    if (m_scheduling)
        return;
    m_scheduling = true;
    StartInOrder();
    m_scheduling = false;
}

void CBaseSockOpeList::StartInOrder() {
    RenewLines();
    // CountBusy is recounted before each entry, since a start moves that entry into a busy state.
    // For example, with limit 4 and 3 busy, once one more entry starts the loop stops.
    for (std::size_t i = 0; i < GetSize(); ++i) {
        if (CountBusy() >= m_lineLimit)
            break;
        StartEntry(GetAt(i));
    }
}

void CBaseSockOpeList::RequestStart() {
    // At most one starter call is pending: m_startRequested stays set until StartWaiting runs, so
    // repeated requests between passes do nothing.
    if (!m_starter || m_startRequested)
        return;
    m_startRequested = true;
    m_starter();
}

void CBaseSockOpeList::SetLineLimit(int n) {
    // Only a raise can make room for waiting entries; lowering the limit does not stop running
    // lines, it only holds back further starts.
    const bool raised = n > m_lineLimit;
    m_lineLimit = n;
    if (raised)
        RequestStart();
}

void CBaseSockOpeList::GetTotals(int& rateSum, int& count) const {
    rateSum = 0;
    count = 0;
    for (CBaseSockOpe* entry : *this) {
        CBaseSock* data = entry->GetDataSock();
        if (data && data->GetState() == kStateTransferring) {
            rateSum += data->GetRate();
            ++count;
        }
    }
}

int CBaseSockOpeList::CountBusy() const {
    int busy = 0;
    for (CBaseSockOpe* entry : *this) {
        CBaseSock* data = entry->GetDataSock();
        // An entry without a data connection counts as kStateDead, so it never occupies a line.
        int state = data ? data->GetState() : kStateDead;
        if (state >= kStateConnecting && state <= kStateTransferring)
            ++busy;
    }
    return busy;
}

void CBaseSockOpeList::SetCap(int cap) {
    // A negative cap is treated as no cap.
    m_cap = cap > 0 ? cap : 0;
    ShareCap();
}

void CBaseSockOpeList::ShareCap() {
    std::vector<CBaseSock*> lines;
    std::vector<std::int64_t> demands;
    for (CBaseSockOpe* entry : *this) {
        CBaseSock* data = entry->GetDataSock();
        if (data && data->TakesCapShare()) {
            lines.push_back(data);
            demands.push_back(data->CapDemand());
        }
    }
    // lines and demands are filled side by side, so shares[i] is read for lines[i].
    const std::vector<std::int64_t> shares = MaxMinShares(m_cap, demands);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A share is at least a byte a second: 0 means no cap.
        lines[i]->SetCapShare(m_cap > 0 ? static_cast<int>(std::max<std::int64_t>(shares[i], 1))
                                        : 0);
    }
}

void CBaseSockOpeList::RemoveDead() {
    for (std::size_t i = 0; i < GetSize();) {
        CBaseSockOpe* entry = GetAt(i);
        CBaseSock* data = entry->GetDataSock();
        CFileCtrlComSock* ctrl = entry->GetCtrlSock();
        // The data connection's timer is reset on each state change other than transferring
        // (CBaseSock::SetState), so a dead entry stays kDeadShownMs past its last change. For
        // example, one that died 3 s ago stays, and one that died 6 s ago goes.
        bool dead =
            data && data->GetState() == kStateDead && data->GetTimer().Elapsed() > kDeadShownMs;
        // An operation holding only a companion goes once that companion is missing, closed, or
        // its timer is past kOrphanMs.
        bool orphan = !data && (!ctrl || !ctrl->IsOpen() || ctrl->GetTimer().Elapsed() > kOrphanMs);
        if (dead || orphan) {
            entry->CloseBoth();
            // i is not advanced after a removal, because the next entry has moved into slot i.
            RemoveAt(i);
        } else {
            ++i;
        }
    }
}

void CBaseSockOpeList::RemoveLetGo() {
    for (std::size_t i = 0; i < GetSize();) {
        CBaseSockOpe* entry = GetAt(i);
        CBaseSock* data = entry->GetDataSock();
        // Unlike RemoveDead, there is no display delay: every entry whose data connection is in
        // kStateDead goes now.
        if (data && data->GetState() == kStateDead) {
            entry->CloseBoth();
            RemoveAt(i);
        } else {
            ++i;
        }
    }
}

void CBaseSockOpeList::TickAll() {
    for (std::size_t i = 0; i < GetSize(); ++i) {
        if (CBaseSock* data = GetAt(i)->GetDataSock())
            data->Tick();
    }
}

// The base list starts nothing, so its start passes start no entry.
void CBaseSockOpeList::StartEntry(CBaseSockOpe*) {}

// A linear search by pointer that returns nullptr when no operation holds sock.
CBaseSockOpe* CBaseSockOpeList::FindByDataSock(const CBaseSock* sock) const {
    for (CBaseSockOpe* entry : *this) {
        if (entry->GetDataSock() == sock)
            return entry;
    }
    return nullptr;
}
