/*
 * Pairs a download's cache file with its progress file. Write stores the received bytes in the
 * cache file before recording them as progress, and the progress result decides whether fetching
 * goes on.
 */
#include "store/CFileShareOpe.h"

#include "platform/CodePage.h"
#include "store/FileUtil.h"

#include <algorithm>

bool CFileShareOpe::Open(std::string path, std::int64_t size) {
    // A ".prog" path is first reduced to its data path, so both files are always named from the
    // data file.
    if (GetPathExt(path) == ".prog")
        path = GetPathNoExt(path);
    Close();
    m_outOfSpace = false;
    if (!IsAbsolutePath(path))
        return false;
    if (!m_prog.Open(path, size)) {
        m_outOfSpace = m_prog.LastFault() == platform::FileFault::NoSpace;
        return false;
    }
    if (!m_data.Open(path, CFileTry::Mode::ReadWriteCreate) ||
        (size > 0 && !m_data.SetLength(size))) {
        m_outOfSpace = m_data.LastFault() == platform::FileFault::NoSpace;
        return false;
    }
    return true;
}

bool CFileShareOpe::Write(const unsigned char* buffer, std::int64_t pos, std::int64_t len) {
    m_writeFailed = false;
    m_outOfSpace = false;
    const int r = m_prog.PeekProgress(pos, len);
    std::int64_t n = len;
    // Drops the bytes past the last block boundary. For example, pos 1900000 and len 200000 end at
    // 2100000, so 100000 bytes are cut and 100000 are written.
    if (r == CFileShareProg::kStopHere)
        n -= (pos + len) % CFileShareProg::kBlockSize;
    // Clipped to the total size, so bytes sent past the end never grow the cache file.
    if (m_prog.IsOpen())
        n = std::min(n, m_prog.GetTotalSize() - pos);
    if (n > 0 && !m_data.WriteAt(pos, buffer, static_cast<std::size_t>(n))) {
        m_writeFailed = true;
        m_outOfSpace = m_data.LastFault() == platform::FileFault::NoSpace;
        return false;
    }
    m_prog.WriteProgress(pos, len);
    return r == CFileShareProg::kGoOn || r == CFileShareProg::kNextBlockTaken;
}

void CFileShareOpe::Close() {
    m_data.Close();
    m_prog.Close();
}
