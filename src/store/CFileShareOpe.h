#pragma once
// The two files of a download: the cache file and its progress file.
#include "store/CFileShareProg.h"

#include <cstdint>
#include <string>

class CFileShareOpe {
public:
    const std::string& GetPath() const { return m_prog.GetPath(); }
    // Opens (creating when missing) the pair for the data file `path` (a
    // ".prog" path names its data file). The cache file is never truncated;
    // with `size` > 0 its length becomes `size`. A path that is not absolute
    // is refused before either file is created.
    bool Open(std::string path, std::int64_t size);
    bool IsOpen() const { return m_prog.IsOpen() && m_data.IsOpen(); }
    // Writes bytes received for `pos`, never past the file's size nor, when
    // the next block belongs to another line, past the block boundary. The
    // bytes are written first and only then recorded as complete, so a crash
    // never leaves a block marked complete that does not hold its bytes.
    // True: go on from here; false: stop fetching at this position (the file
    // is done, the next block is another line's or done, or writing failed).
    bool Write(const unsigned char* buffer, std::int64_t pos, std::int64_t len);
    // The last Write could not write its bytes (a full disk, say).
    bool WriteFailed() const { return m_writeFailed; }
    // The last Open or Write failed because the cache file's file system had
    // no room (or the user's quota none).
    bool OutOfSpace() const { return m_outOfSpace; }
    void Close();
    void DeleteFiles() { m_prog.DeleteFiles(); }
    CFileShareProg& GetProg() { return m_prog; }
    CFileTry& GetDataFile() { return m_data; }

private:
    CFileShareProg m_prog;
    CFileTry m_data;
    bool m_writeFailed = false;
    bool m_outOfSpace = false;
};
