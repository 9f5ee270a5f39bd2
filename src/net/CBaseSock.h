#pragma once
// The data connection of a transfer: it carries the bytes of a list or a
// file, and keeps the size record, the rate and the stall bookkeeping that
// the lists show. Its messages come through the transfer's control connection.
#include "net/CBaseCommonOpe.h"
#include "net/CConnectIPSock.h"
#include "net/CItemSockInfo.h"
#include "store/CMemBuffBase.h"

#include <atomic>
#include <cstdint>

class CFileCtrlComSock;

class CBaseSock : public CConnectIPSock, public CBaseCommonOpe {
public:
    // A sending connection that moves nothing for longer than this, in state
    // 3 or 6, is ended with error 1013.
    static constexpr std::uint32_t kStallMs = 30000;
    // The rate is measured over periods longer than this.
    static constexpr std::uint32_t kRatePeriodMs = 1000;

    CBaseSock(CNodeContext& node, const std::string& protocolName);

    // Called about once a second by the owning list: the stall limit.
    virtual void Tick();
    bool AdoptAccepted(int handle, int operationNumber, const std::string& nickname);
    // Bytes per millisecond over the last measuring period.
    int GetRate() const { return m_rate.load(); }
    int GetSecondsLeft() const;
    CItemSockInfo& GetItemInfo() { return m_item; }
    const CItemSockInfo& GetItemInfo() const { return m_item; }
    void SetItemInfo(const CItemSockInfo& item) { m_item = item; }
    CFileCtrlComSock* GetCtrlSock() const;
    // What kind of transfer this connection serves, for the lists.
    // A receiver of a file or a list (a "file receiver").
    virtual bool IsFileReceiver() const { return false; }
    // A receiver whose file other lines fetch too, while it transfers.
    virtual bool SharesFile() const { return false; }
    // An up-mode file receiver: it hands its request on to the connection
    // that replaces it (see CBaseSockOpe::TakeOverItemInfo).
    virtual bool IsUpFileReceiver() const { return false; }
    // A sender of a file or a list.
    virtual bool IsSender() const { return false; }
    // Senders: start the sending thread (the list has set state 6).
    virtual void StartSending() {}
    // Receivers: tell the sender the client-side bandwidth now set.
    virtual void AnnounceClientSpeed() {}
    // A cap on all lines of one direction (the list's SetCap) is shared among
    // the lines that move file bytes now: this line takes part in the
    // sharing, asks for CapDemand bytes per second (its own limit), and is
    // given SetCapShare (0: no cap).
    virtual bool TakesCapShare() const { return false; }
    virtual int CapDemand() const { return 0; }
    virtual void SetCapShare(int) {}
    // Ends every thread that works for this connection; called before the
    // connection is deleted, while it is still whole.
    virtual void StopWorkers() {}

    // Counts `bytes` moved and, once a period has passed, updates the rate.
    // Safe from a sending thread.
    void CountBytes(std::int64_t bytes);

    // The error's text; for a download that went on as an up request and has
    // no error of its own, why the direct connection was given up.

    bool ConnectTo(const std::string& host, int port) override;
    void SetState(int state) override;
    void SetPeer(const CConnectIPData& peer) override;
    void SetPeerAddress(const std::string& host, int port, const std::string& nickname) override;
    // State 2 unless complete, rate 0; a connection that was open takes its
    // transfer's control connection with it.
    void Close() override;
    void SetError(int code, bool tellPeer) override;
    bool OnMessage(const std::string& text) override;

protected:
    void OnConnect(int error) override;
    CMemBuffBase<unsigned char>& Buffer() { return m_buffer; }
    // The full message name of this transfer: protocol name + suffix.
    std::string Name(const char* suffix) const { return GetProtocolName() + suffix; }

private:
    CItemSockInfo m_item;
    std::atomic<int> m_rate{0};
    std::atomic<std::int64_t> m_byteCounter{0};
    CMemBuffBase<unsigned char> m_buffer;
};
