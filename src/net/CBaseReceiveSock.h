#pragma once
// The data connection that receives a file or a list into the cache. A line
// takes the block the progress file offers (in the longest run of free
// blocks, shared with the lines that start with it), writes what arrives,
// and when its run ends (the file is done, or the next block is another
// line's) stops the sender and goes on to the next block offered, or ends.
//
// A jump in the middle of the file must not let a byte of the old run land
// at the new offset, and the sender gives no position with its answer. What
// the line knows is when the answer came: a sender that cannot tell when its
// bytes have arrived answers after a fixed wait (1000 ms, as CBaseSendSock
// does at the latest), while one that answers sooner has stopped writing
// and seen every byte acknowledged by this host. So:
//   - an answer within kCertainAnswerMs of the stop: every byte of the old
//     run is here already; the line reads and drops what is waiting on the
//     connection and asks for the next block on it at once;
//   - a later answer: bytes may still be on their way, and only the
//     connection's end stops them. The line ends its transfer
//     ("_SENDSTOPEND") and takes its next run on a new pair of connections
//     (WantsNewLine: the download list renews the operation, its row and id
//     kept), where no byte of the old run can arrive.
// No fixed wait is left: a jump costs a round trip or two, plus the
// sender's own wait before a late answer. A run that ends with nothing left
// to fetch (the file done, or every free block another line's) ends at once
// with "_SENDSTOPEND", without a stop.
// When the last line of a complete file closes, the file moves to the
// output folder under a free name.
#include "net/CBaseSock.h"
#include "platform/CTimeMmanager.h"
#include "store/CFileShareOpe.h"

#include <memory>
#include <optional>
#include <utility>

class CBaseReceiveSock : public CBaseSock {
public:
    // Receive phases.
    enum Phase : int { kIdle = 0, kReceiving = 1, kStopAsked = 2, kStopAcknowledged = 3 };
    // One read takes as much as is waiting, up to this many bytes, and the
    // bytes go into the cache file at their position in one write.
    static constexpr int kReadBytes = 262144;
    // A stop answered sooner than this after it was asked came from a sender
    // that knows its bytes have arrived (see above).
    static constexpr std::uint32_t kCertainAnswerMs = 900;
    // The sender may hold a line below the speed it asked for (its own
    // limit is lower). A line measures what it receives over samples of at
    // least this long in real time (as the pacing runs), each within one run
    // at one asked speed, ended by the once-a-second tick; one that got
    // less than nine tenths of that speed is held, and asks a cap on all
    // downloads for what it got and a fifth more (at least kHeldFloor), so
    // the other lines take the rest. A sample that reaches nine tenths
    // again ends the hold.
    static constexpr std::uint32_t kDemandSampleMs = 2000;
    static constexpr int kHeldFloor = 10000;

    CBaseReceiveSock(CNodeContext& node, const std::string& protocolName);
    ~CBaseReceiveSock() override;

    // The row of a fetched list (seven fields: name, size, path on the peer,
    // time, port, nickname, host) and the cache path; the peer comes from the
    // row.
    virtual void SetRequest(const CStringArrayData& row, const std::string& cachePath);
    // Up-request mode: open the cache, then "_SENDINITUP" with the start offset.
    bool SendInitUp();
    // Download mode: "_SENDINIT" with the file's path on the peer and the offset.
    bool SendInit();
    // Takes the next free block; false (state 1) when none is left.
    bool BeginRange();
    bool IsFileComplete();
    // Where the finished file goes: the output folder, or for a file of a
    // folder download its folder under it; nullopt when that cannot be made
    // inside the output folder.
    std::optional<std::string> MakeOutputPath(const std::string& cachePath) const;
    // Run whenever the connection closes: a complete file whose last line
    // this was moves to the output folder. When it cannot (1007, or 10001
    // when the output folder's disk is full) the file stays in the cache with
    // its progress file, complete, and the line ends unfinished: a resume
    // moves it.
    void FinishFile();
    virtual bool OpenCache();

    bool IsFileReceiver() const override { return true; }
    // Announces AnnouncedSpeed.
    void AnnounceClientSpeed() override;
    // Lines from connecting to transferring share the download cap: each
    // asks for the client-side bandwidth (or, held by its sender, for what
    // it gets: see kDemandSampleMs) and announces its share to its sender
    // (the bandwidth of every file record it sends), again whenever the
    // share changes while the sender paces it (states 5 and 6).
    bool TakesCapShare() const override;
    int CapDemand() const override;
    void SetCapShare(int share) override;
    // The bandwidth this line asks its sender for: the client-side bandwidth,
    // or its share of the download cap when that is lower.
    int AnnouncedSpeed() const;
    std::string GetItemName() const override;
    bool SharesFile() const override;
    void Close() override;
    // The stop-and-continue cycle (it replaces the senders' stall limit), the
    // samples of what the line receives, and the silence limit: a line that
    // is connected or transferring, or connecting over an open control
    // connection, and hears nothing from its peer (no byte,
    // no message) for kStallMs ends with error 1014, its file kept for a
    // resume. A peer that vanished without closing (a cable pulled, a machine
    // that froze) sends no FIN or RST; only this tells.
    void Tick() override;
    // The rate, in bytes per second, at which the sender holds this line
    // below what it asked for; 0 when it is not held.
    int GetHeldRate() const { return m_heldRate; }
    bool OnMessage(const std::string& text) override;
    void SetState(int state) override;
    int GetPhase() const { return m_phase; }
    // The line ended its transfer in the middle of the file and asks to go
    // on on a new pair of connections; taking the request clears it.
    bool WantsNewLine() const { return m_newLine; }
    bool TakeNewLineRequest() { return std::exchange(m_newLine, false); }
    // Whether this line has begun a run (it took a block).
    bool HasBegunRun() const { return m_run > 0; }
    // With error 10001 (a full disk): the folder that could not be written,
    // the cache file's or the output folder.
    const std::string& GetFullPath() const { return m_fullPath; }
    // For a file of a folder download: the folder it goes to below the
    // output folder (its ".dest", read when the request was set); empty for
    // any other download.
    const std::string& GetDestination() const { return m_destination; }
    // A full disk is told as the error it was told as before the node had a
    // code of its own for it: 1002 while receiving, 1007 at the move.
    int ReportedCode(int code) const override;
    CFileShareOpe& GetFiles() { return m_files; }

protected:
    // Raw bytes: written into the cache while receiving.
    void OnReceive(int error) override;

private:
    bool SendFileRecord(const char* suffix, int number, bool withFile);
    // The run reached the end of the file and no block is free: the line
    // ends, and nothing it could still receive would be written.
    bool NothingCanFollow();
    // Connecting over a control connection that is open.
    bool PeerReached() const;
    // After an acknowledged stop: "_SENDINFO" for the next free block, or
    // "_SENDSTOPEND".
    void GoOnAfterStop();
    // "_SENDSTOPEND", and the next run on a new pair of connections.
    void ContinueOnNewLine();
    // Reads and drops what is waiting on the connection.
    void DropWaitingBytes();
    // The lines of this file in the list, this one first, that need a
    // start now: this one, and those that have not begun a run yet.
    int LinesNeedingAStart() const;
    // Ends the sample of what the line receives once it is long enough, or
    // starts a new one when the run or the speed asked for changed.
    void SampleRate();
    // The cache could not be opened or written: 10001 with the cache
    // folder when its disk is full, else 1002.
    void SetCacheError();
    // Ends the line with 10001 for `path`, told to the peer as `reported`.
    void SetDiskFull(const std::string& path, int reported);

    CFileShareOpe m_files;
    int m_capShare = 0; // bytes per second, 0: no cap
    int m_run = 0;      // counts the runs begun (BeginRange)
    struct Sample {
        std::uint64_t start = 0; // microseconds of the real clock
        std::int64_t bytes = 0;
        int run = -1; // the run it lies in; -1: none
        int asked = 0;
    } m_sample;
    int m_heldRate = 0;
    int m_phase = kIdle;
    bool m_newLine = false;
    // Engine time since the last stop was asked.
    CTimeMmanager m_stopAsked;
    std::string m_fullPath;            // see GetFullPath
    std::string m_destination;         // see GetDestination
    int m_fullReported = kErrFileOpen; // see ReportedCode
    // Engine time since the peer was last heard from, or since the state
    // last changed.
    CTimeMmanager m_heard;
};
