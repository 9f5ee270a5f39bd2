/*
 * Keeps a download's shared progress file: a little-endian user count in the header and one state
 * byte per block. Open creates the file or reopens it, and places the done position with
 * FindStart. WriteProgress then marks blocks complete as bytes arrive and takes the next free
 * block. Each instance holds at most one taken block, through TakeCurrent and ReleaseCurrent, and
 * frees it again on Close.
 */
#include "store/CFileShareProg.h"

#include "store/FileUtil.h"

#include <algorithm>
#include <limits>
#include <vector>

int CFileShareProg::GetUserCount() {
    unsigned char bytes[4];
    if (ReadAt(0, bytes, 4) != 4)
        return -1;
    // For example, the bytes 01 00 00 00 read as 1. A header value of 0x80000000 or more comes out
    // negative through the cast, and the counters treat it like an unreadable count.
    return static_cast<int>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

namespace {
bool WriteCount(CFileTry& file, int count) {
    auto v = static_cast<std::uint32_t>(count);
    unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 24)};
    return file.WriteAt(0, bytes, 4);
}
} // namespace

int CFileShareProg::DecUserCount() {
    int count = GetUserCount();
    // A zero or unreadable count is returned unchanged, so the count never drops below zero.
    if (count < 1)
        return count;
    WriteCount(*this, count - 1);
    return count - 1;
}

int CFileShareProg::IncUserCount() {
    int count = GetUserCount();
    // An unreadable count stays as it is, and so does the largest one a
    // damaged header can hold: the count never wraps round to negative.
    if (count < 0 || count == std::numeric_limits<int>::max())
        return count;
    WriteCount(*this, count + 1);
    return count + 1;
}

std::int64_t CFileShareProg::BlockCount() const {
    if (!IsOpen())
        return 0;
    // A file shorter than its header has no blocks rather than a negative count.
    return std::max<std::int64_t>(0, GetLength() - kHeaderSize);
}

int CFileShareProg::ReadState(std::int64_t block) {
    if (block < 0 || block >= BlockCount())
        return kUnreadable;
    unsigned char state = kUnreadable;
    return ReadAt(BlockOffset(block), &state, 1) == 1 ? static_cast<int>(state)
                                                      : static_cast<int>(kUnreadable);
}

bool CFileShareProg::WriteState(std::int64_t block, unsigned char state) {
    // Never beyond the blocks the file has: a short progress file is not grown.
    return block >= 0 && block < BlockCount() && WriteAt(BlockOffset(block), &state, 1);
}

void CFileShareProg::TakeCurrent() {
    ReleaseCurrent();
    // Holds the block that contains the done position; for example, done position 2500000 takes
    // block 2.
    m_currentPos = m_donePos;
    m_holding = true;
    WriteState(m_currentPos / kBlockSize, kTaken);
}

void CFileShareProg::ReleaseCurrent() {
    if (!m_holding)
        return;
    std::int64_t block = m_currentPos / kBlockSize;
    // Only a block still marked taken is freed; a block completed meanwhile stays complete.
    if (ReadState(block) == kTaken)
        WriteState(block, kFree);
    m_holding = false;
}

void CFileShareProg::ResetAll() {
    WriteCount(*this, 0);
    // All states are read once and only the taken ones are rewritten, so complete blocks survive a
    // reset.
    std::vector<unsigned char> states = ReadStates();
    for (std::size_t block = 0; block < states.size(); ++block) {
        if (states[block] == kTaken)
            WriteState(static_cast<std::int64_t>(block), kFree);
    }
}

bool CFileShareProg::Open(const std::string& path, std::int64_t size) {
    Close();
    m_dataPath = path;
    m_totalSize = size;
    m_holding = false;
    if (size > kMaxSize || !IsAbsolutePath(path))
        return false;
    const std::string progPath = path + ".prog";
    bool ok;
    // An existing progress file keeps its states, so a resumed download continues from them.
    if (PathExists(progPath)) {
        ok = CFileTry::Open(progPath, Mode::ReadWrite);
    } else {
        ok = CFileTry::Open(progPath, Mode::ReadWriteCreate);
        if (ok) {
            // Rounds up: size 2500000 gives 3 blocks and a 67-byte file, while size 0 or -1 gives
            // the header alone.
            std::int64_t blocks = size > 0 ? (size + kBlockSize - 1) / kBlockSize : 0;
            // A new file: length 64 + N, all bytes zero (the length alone
            // gives zeros; the header is written so it is really there).
            std::vector<unsigned char> header(kHeaderSize, 0);
            ok = SetLength(kHeaderSize + blocks) && WriteAt(0, header.data(), header.size());
        }
    }
    if (ok)
        m_donePos = std::max<std::int64_t>(0, FindStart());
    return ok;
}

int CFileShareProg::Progress(std::int64_t pos, std::int64_t len, bool record) {
    if (!IsOpen())
        return kNotOpen;
    // Positions outside the file answer kFileDone, so the caller stops fetching there.
    if (pos < 0 || pos >= m_totalSize)
        return kFileDone; // nothing of the file lies there
    if (pos + len > m_totalSize)
        len = m_totalSize - pos;
    // g is the block holding the done position and h the first block that end has not fully
    // covered; the partial last block counts as covered only when end reaches the file's end. With
    // total 2500000, done position 0, pos 0 and len 1000000, g is 0 and h is 1, so block 0 is
    // marked complete.
    const std::int64_t g = m_donePos / kBlockSize;
    const std::int64_t end = pos + len;
    std::int64_t h = end / kBlockSize;
    if (end == m_totalSize && m_totalSize % kBlockSize != 0)
        ++h;
    // No block boundary was crossed, so there is nothing to record yet.
    if (g == h)
        return kGoOn;
    if (record) {
        for (std::int64_t block = g; block < h; ++block)
            WriteState(block, kComplete);
        // The done position moves to end even in the middle of a block, so the next call measures
        // from there.
        m_donePos = end;
    }
    if (end == m_totalSize)
        return kFileDone;
    // The block after end must be free; a taken, complete or unreadable block ends this line here.
    if (ReadState(end / kBlockSize) != kFree)
        return kStopHere;
    if (record)
        TakeCurrent();
    return kNextBlockTaken;
}

std::vector<unsigned char> CFileShareProg::ReadStates() {
    std::vector<unsigned char> states(static_cast<std::size_t>(BlockCount()), kUnreadable);
    if (!states.empty()) {
        // After a short read, the remaining states stay unreadable, which counts them as neither
        // free nor taken.
        std::int64_t n = ReadAt(kHeaderSize, states.data(), states.size());
        for (std::size_t i = n > 0 ? static_cast<std::size_t>(n) : 0; i < states.size(); ++i)
            states[i] = kUnreadable;
    }
    return states;
}

std::int64_t CFileShareProg::CountDone() {
    std::vector<unsigned char> states = ReadStates();
    // Counted in whole blocks, so a complete partial last block counts as 1000000 bytes.
    return static_cast<std::int64_t>(std::count(states.begin(), states.end(), kComplete)) *
           kBlockSize;
}

std::int64_t CFileShareProg::CountTaken() {
    std::vector<unsigned char> states = ReadStates();
    return static_cast<std::int64_t>(std::count(states.begin(), states.end(), kTaken));
}

std::int64_t CFileShareProg::FindStart(int sharers) {
    std::vector<unsigned char> states = ReadStates();
    const auto count = static_cast<std::int64_t>(states.size());
    // The longest run of free blocks; the first of equal ones.
    std::int64_t runStart = -1, runLength = 0;
    for (std::int64_t block = 0; block < count;) {
        if (states[static_cast<std::size_t>(block)] != kFree) {
            ++block;
            continue;
        }
        std::int64_t end = block;
        while (end < count && states[static_cast<std::size_t>(end)] == kFree)
            ++end;
        if (end - block > runLength) {
            runStart = block;
            runLength = end - block;
        }
        block = end;
    }
    if (runLength == 0)
        return -1;
    // A line that runs into this run from the block before keeps its share;
    // this line starts after it.
    std::int64_t start = runStart;
    // For example, take a free run of 10 blocks right after a taken block. With sharers 1 the
    // start moves by 10 / 2 = 5 blocks; with sharers 4 it moves by 10 / 5 = 2.
    if (runStart > 0 && states[static_cast<std::size_t>(runStart - 1)] == kTaken)
        start += runLength / (std::max(sharers, 1) + 1);
    // Also sets the done position, so a following TakeCurrent holds this start block.
    return m_donePos = start * kBlockSize;
}

void CFileShareProg::DeleteFiles() {
    DeleteFileForce(m_dataPath);
    DeleteFileForce(m_dataPath + ".prog");
}

void CFileShareProg::Close() {
    if (IsOpen())
        ReleaseCurrent();
    m_holding = false;
    CFileTry::Close();
}
