#pragma once
// A list of transfer operations: it pairs connections that arrive on their own
// with the operation they belong to, starts queued transfers first come first
// served while lines are free, and drops finished operations.
#include "net/CBaseSockOpe.h"
#include "store/CArrayList.h"

#include <cstdint>

class CBaseSockOpeList : public CArrayList<CBaseSockOpe> {
public:
    static constexpr int kDefaultLineLimit = 4;
    // A finished operation stays visible this long before it is removed.
    static constexpr std::uint32_t kDeadShownMs = 5000;
    // An operation whose data connection never came is dropped once its
    // companion is closed or has been silent this long.
    static constexpr std::uint32_t kOrphanMs = 30000;

    CBaseSockOpeList() = default;
    ~CBaseSockOpeList() override = default;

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
    // Sum of the rates and count of the entries that are transferring.
    void GetTotals(int& rateSum, int& count) const;
    void SetLineLimit(int n) { m_lineLimit = n; }
    int GetLineLimit() const { return m_lineLimit; }
    // Entries that occupy a line: states 3 to 6.
    virtual int CountBusy() const;
    void RemoveDead();
    // Removes at once every operation let go (its data connection in state
    // -1), closing whatever it still holds: what a user clears goes now.
    void RemoveLetGo();
    void TickAll();
    virtual void StartEntry(CBaseSockOpe* ope);

    CBaseSockOpe* FindByDataSock(const CBaseSock* sock) const;

private:
    int m_lineLimit = kDefaultLineLimit;
    bool m_scheduling = false;
};
