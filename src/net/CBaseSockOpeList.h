#pragma once
// A list of transfer operations: it pairs connections that arrive on their own
// with the operation they belong to, starts queued transfers first come first
// served while lines are free, and drops finished operations.
//
// Queued transfers start as soon as they can: when an entry joins, when a
// transfer's state changes (one may have been queued, or a line freed) and
// when the line limit is raised, the list asks its starter (the node's hub)
// for a pass of StartWaiting, which the hub runs from its event loop. The
// once-a-second Schedule still ticks every entry (rates, stall limits, the
// receiving lines' stop-and-continue) and drops dead ones.
#include "net/CBaseSockOpe.h"
#include "store/CArrayList.h"

#include <cstdint>
#include <functional>

class CBaseSockOpeList : public CArrayList<CBaseSockOpe> {
public:
    static constexpr int kDefaultLineLimit = 4;
    // A finished operation stays visible this long before it is removed.
    static constexpr std::uint32_t kDeadShownMs = 5000;
    // An operation whose data connection never came is dropped once its
    // companion is closed or has been silent this long.
    static constexpr std::uint32_t kOrphanMs = 30000;

    CBaseSockOpeList() = default;
    // Deletes the entries while the whole list is still there (a connection
    // that closes as it goes may still ask it for a start).
    ~CBaseSockOpeList() override;

    // Sets the owner, gives the data connection the companion's number,
    // removes dead entries, and appends `ope` unless it is listed.
    int Add(CBaseSockOpe* ope);
    // A companion arrived on its own connection. It joins an operation only
    // when that operation waits for it: its data connection is an up-mode file
    // receiver with the same number (a number this node drew itself). In every
    // other case it starts an operation of its own, so two peers that happen
    // to use the same number are never mixed up.
    virtual void AttachCtrlSock(CFileCtrlComSock* ctrl);
    // A data connection arrived: it joins the operation whose open companion
    // has its number and the same peer host, preferring one whose companion
    // has the same nickname and then one that has no data connection yet, or
    // else starts an operation of its own. True when it joined one.
    virtual bool AttachDataSock(CBaseSock* sock);
    // Ticks every entry, drops dead ones, then starts startable entries in
    // list order while fewer than the line limit are busy. Never nested.
    void Schedule();
    // Starts startable entries in list order while fewer than the line limit
    // are busy (nothing else of Schedule). Does nothing inside Schedule.
    void StartWaiting();
    // Who runs StartWaiting soon after it is asked for (none: only Schedule
    // starts transfers). It is asked once until that pass has run.
    void SetStarter(std::function<void()> starter) { m_starter = std::move(starter); }
    // An entry may have become startable, or a line free.
    void RequestStart();
    // Sum of the rates and count of the entries that are transferring.
    void GetTotals(int& rateSum, int& count) const;
    void SetLineLimit(int n);
    int GetLineLimit() const { return m_lineLimit; }
    // Entries that occupy a line: states 3 to 6.
    virtual int CountBusy() const;
    void RemoveDead();
    // The cap on all lines of this list in bytes per second (0: none), shared
    // max-min fairly among the lines that take part (TakesCapShare) now and
    // whenever ShareCap runs: when a line starts and once a second.
    void SetCap(int cap);
    int GetCap() const { return m_cap; }
    void ShareCap();
    // Removes at once every operation let go (its data connection in state
    // -1), closing whatever it still holds: what a user clears goes now.
    void RemoveLetGo();
    void TickAll();
    virtual void StartEntry(CBaseSockOpe* ope);
    // Before each start pass: operations whose line asked to go on on a new
    // pair of connections get them (the download list's).
    virtual void RenewLines() {}

    CBaseSockOpe* FindByDataSock(const CBaseSock* sock) const;

private:
    void StartInOrder();

    int m_lineLimit = kDefaultLineLimit;
    int m_cap = 0;
    bool m_scheduling = false;
    bool m_startRequested = false;
    std::function<void()> m_starter;
};
