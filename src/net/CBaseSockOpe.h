#pragma once
// One transfer operation: it owns the data connection and, in most modes, the
// companion control connection of the same transfer. Destroying it deletes
// the companion first, then the data connection; neither sends anything.
#include "net/CBaseSock.h"
#include "net/CFileCtrlComSock.h"
#include "store/CMemBuffClassBase.h"

#include <atomic>
#include <cstdint>

class CBaseSockOpeList;

class CBaseSockOpe {
public:
    CBaseSockOpe(CFileCtrlComSock* ctrl, CBaseSock* data);
    virtual ~CBaseSockOpe();
    CBaseSockOpe(const CBaseSockOpe&) = delete;
    CBaseSockOpe& operator=(const CBaseSockOpe&) = delete;

    // This operation's number: counted up in the process and never reused.
    // It stays the same while the operation's connections are replaced (a
    // rebuilt download), so a list that shows operations keeps their rows.
    std::uint64_t GetId() const { return m_id; }

    // Takes `sock` (deleting the data connection held before).
    void SetDataSock(CBaseSock* sock);
    CBaseSock* GetDataSock() const { return m_data.Get(); }
    // Takes `ctrl` (deleting the companion held before).
    void SetCtrlSock(CFileCtrlComSock* ctrl);
    CFileCtrlComSock* GetCtrlSock() const { return m_ctrl.Get(); }
    void SetOwnerList(CBaseSockOpeList* list) { m_ownerList = list; }
    CBaseSockOpeList* GetOwnerList() const { return m_ownerList; }
    // Closes the companion, then the data connection, without a message.
    void CloseBoth();
    // Gives both connections a copy of `peer`.
    void SetPeerBoth(const CConnectIPData& peer);
    // When an up-mode file receiver replaces another, it takes over the old
    // one's request (row, path, position, size).
    void TakeOverItemInfo(CBaseSock* newSock);
    // A download whose direct connection could not be made and that went on
    // as an up request over the control connection: the code the direct
    // connection failed with (1000 or 1001); 0 for every other operation.
    void SetFallbackReason(int code) { m_fallbackReason = code; }
    int GetFallbackReason() const { return m_fallbackReason; }

private:
    static inline std::atomic<std::uint64_t> s_lastId{0};
    const std::uint64_t m_id = ++s_lastId;
    CMemBuffClassBase<CBaseSock> m_data;
    CMemBuffClassBase<CFileCtrlComSock> m_ctrl;
    CBaseSockOpeList* m_ownerList = nullptr;
    int m_fallbackReason = 0;
};
