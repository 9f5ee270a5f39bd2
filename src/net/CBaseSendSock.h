#pragma once
// The data connection that sends a file or a list, and its sending thread.
//
// Each slice goes from the file straight into the socket (SendFile): the
// bytes are never copied through this process.
//
// Pacing: every 100 ms the thread sends one slice of a tenth of the lower of
// the two bandwidths (the receiver's announced one and this node's own
// upload limit). Slices follow a schedule: slice k leaves no earlier than
// k x 100 ms after the line (re)started, so the time a send takes is not
// added to every slice and a line reaches its bandwidth without exceeding
// it. A line that falls more than a slice behind (its socket stalled) starts
// its schedule again instead of bursting to catch up. After a partial send
// it waits for the socket to take more, looking at its stop flag at least
// every 100 ms. Progress (position, rate, stall timers) counts every byte the
// socket takes, so only a line that moves nothing for 30 s is stalled.
#include "net/CBaseSock.h"
#include "platform/CThreadBase.h"
#include "store/CFileTry.h"

#include <atomic>

class CBaseSendSock : public CBaseSock, public CThreadBase {
public:
    // More transferring uploads than this in the list refuse another (1010).
    static constexpr int kMaxTransferring = 30;
    // The longest wait between P_SENDSTOP and its answer.
    static constexpr std::uint32_t kStopAckDelayMs = 1000;
    static constexpr std::uint64_t kSliceMicros = 100000;

    CBaseSendSock(CNodeContext& node, const std::string& protocolName);
    ~CBaseSendSock() override;

    // The file to send: its size, or 1002 for a missing or empty file.
    bool OpenSource(const std::string& path);
    // 1010 (and state -1) when 31 or more uploads of the list transfer.
    bool CheckLineFree();
    // Opens the source and queues the upload (state 5).
    bool StartQueued();
    // Stops the sending thread and waits for it.
    void StopThread();
    // Every byte written to the data connection has been acknowledged by the
    // receiving host (or the connection is closed): nothing of this line is
    // still on its way.
    bool AllBytesArrived() const;
    // The receiver's bandwidth, in bytes per second.
    void SetSpeed(int speed) { m_speed.store(speed); }
    int GetSpeed() const { return m_speed.load(); }

    bool IsSender() const override { return true; }
    // Transferring lines share the upload cap; each asks for the lower of the
    // two bandwidths and sends at most its share from its next slice on.
    bool TakesCapShare() const override;
    int CapDemand() const override;
    void SetCapShare(int share) override { m_capShare.store(share); }
    int GetCapShare() const { return m_capShare.load(); }
    void StartSending() override { StartWorker(); }
    void StopWorkers() override { StopThread(); }
    std::string GetItemName() const override;
    void Close() override;
    void Tick() override;
    bool OnMessage(const std::string& text) override;

protected:
    // The sending loop.
    void Run(int arg) override;
    void StartWorker();

private:
    std::atomic<int> m_stop{0};
    std::atomic<int> m_speed{0};
    std::atomic<int> m_capShare{0}; // bytes per second, 0: no cap
    // An error the thread met, reported by the engine thread at its next tick.
    std::atomic<int> m_workerError{0};
    CFileTry m_source;
};
