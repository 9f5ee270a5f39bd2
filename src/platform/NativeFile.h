#pragma once
// A file of the local file system opened by a CP932 path. Every failure is a
// result (false or -1); nothing throws. Sharing modes do not exist here: any
// number of handles may have the same file open for reading and writing.
#include "platform/FileFault.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class NativeFile {
public:
    enum class Mode {
        Read,            // existing file, reading only
        CreateTruncate,  // create or empty it, writing only
        ReadWrite,       // existing file, reading and writing
        ReadWriteCreate, // reading and writing, created when missing, never truncated
    };

    NativeFile() = default;
    ~NativeFile();
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    bool Open(const std::string& path, Mode mode);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Bytes read (0 at the end) or -1.
    std::int64_t Read(void* buffer, std::size_t count);
    // Writes all `count` bytes; false when any could not be written.
    bool Write(const void* buffer, std::size_t count);
    // The same at `position`, leaving the file position where it was (one
    // system call instead of a seek and a transfer).
    std::int64_t ReadAt(std::int64_t position, void* buffer, std::size_t count);
    bool WriteAt(std::int64_t position, const void* buffer, std::size_t count);
    // New position from the start, or -1.
    std::int64_t Seek(std::int64_t position);
    std::int64_t Length() const;
    bool SetLength(std::int64_t length);
    // Pushes written data to the disk.
    bool Sync();
    // The system's handle, -1 when closed: for the socket layer, which can
    // send a file's bytes without copying them through this process.
    int Handle() const { return m_fd; }
    // Why the last Open, Write, WriteAt, SetLength or Sync failed; None after
    // one that succeeded.
    FileFault LastFault() const { return m_fault; }

private:
    // Keeps the fault of `ok` (errno when false) and returns `ok`.
    bool Note(bool ok);

    int m_fd = -1;
    FileFault m_fault = FileFault::None;
};

} // namespace platform
