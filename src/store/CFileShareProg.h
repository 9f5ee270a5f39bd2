#pragma once
// The progress file of a download (name + ".prog" beside the cache file):
//
//   offset 0   4 bytes  user count, little-endian: lines working on the file
//   offset 4  60 bytes  zero
//   offset 64  N bytes  one state per 1000000-byte block: 0 free, 1 taken, 2 complete
//
// N is the size divided by 1000000, rounded up; the block count of an open
// file is always its length minus 64. Several lines share one file through
// the state bytes and the user count; all of them run on the engine thread.
// A state byte that cannot be read counts as neither free nor taken.
#include "store/CFileTry.h"

#include <cstdint>
#include <string>
#include <vector>

class CFileShareProg : public CFileTry {
public:
    static constexpr std::int64_t kBlockSize = 1000000;
    static constexpr int kHeaderSize = 64;
    // The largest download the cache takes: 16 TiB, the most a common Linux
    // file system (ext4) holds in one file. A size a peer announces beyond it
    // is refused before any file is made, so a wild size can neither overflow
    // the block count nor ask for a progress file of billions of blocks.
    static constexpr std::int64_t kMaxSize = std::int64_t{1} << 44;
    enum BlockState : int { kFree = 0, kTaken = 1, kComplete = 2, kUnreadable = 16 };
    // WriteProgress results.
    enum Progress : int {
        kGoOn = 0,
        kFileDone = 1,
        kNextBlockTaken = 2,
        kStopHere = 3,
        kNotOpen = 4
    };

    ~CFileShareProg() override { CFileShareProg::Close(); }

    int GetUserCount();
    int DecUserCount();
    int IncUserCount();
    // Takes the block at the done position (releasing the one held).
    void TakeCurrent();
    void ReleaseCurrent();
    // User count 0, every taken block free again.
    void ResetAll();
    // Opens the progress file of the data file `path`, creating it for `size`
    // bytes when missing (size -1: no blocks). Then the done position is the
    // first free block. False, with nothing created, for a size above kMaxSize
    // or a `path` that is not absolute (an empty one among them): a download's
    // files live in the cache folder, never beside whatever the working
    // folder happens to be.
    bool Open(const std::string& path, std::int64_t size);
    // Records that `len` bytes were received at `pos`; see the results.
    int WriteProgress(std::int64_t pos, std::int64_t len) { return Progress(pos, len, true); }
    // What WriteProgress would answer, and to where, without recording anything.
    int PeekProgress(std::int64_t pos, std::int64_t len) { return Progress(pos, len, false); }
    // Complete blocks x 1000000.
    std::int64_t CountDone();
    // Blocks that some line holds now.
    std::int64_t CountTaken();
    // Where a line starts: in the longest run of free blocks (the first of
    // equal runs), at its beginning; or, when the block just before the run
    // is held by a running line, after that line's share of the run: the
    // run is shared by the running line and `sharers` lines that need a
    // start now (this one and those not started yet), so the running line
    // keeps the first 1/(sharers + 1) of it. Five lines started together on
    // one file thus take five equal stretches and rarely meet; one line
    // coming to a run alone takes its second half. -1 when no block is
    // free. One line alone writes its file from start to end, and a resumed
    // download fills its largest hole first.
    std::int64_t FindStart(int sharers = 1);
    const std::string& GetPath() const { return m_dataPath; }
    // Deletes the data file and the progress file.
    void DeleteFiles();
    static std::int64_t BlockOffset(std::int64_t i) { return i + kHeaderSize; }
    std::int64_t BlockCount() const;
    std::int64_t GetTotalSize() const { return m_totalSize; }

    // Releases the held block, then closes.
    void Close() override;

private:
    int ReadState(std::int64_t block);
    // Every state byte in one read; those that cannot be read are 16.
    std::vector<unsigned char> ReadStates();
    bool WriteState(std::int64_t block, unsigned char state);
    int Progress(std::int64_t pos, std::int64_t len, bool record);

    std::int64_t m_donePos = 0;
    std::int64_t m_currentPos = 0;
    bool m_holding = false;
    std::int64_t m_totalSize = 0;
    std::string m_dataPath;
};
