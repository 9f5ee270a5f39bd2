#pragma once
// A file that reports every failure as a result instead of throwing: the file
// class of the CSV tables, the progress files, the cache files and the sender.
#include "platform/NativeFile.h"

#include <cstdint>
#include <string>

class CFileTry {
public:
    using Mode = platform::NativeFile::Mode;

    CFileTry() = default;
    virtual ~CFileTry() { CFileTry::Close(); }
    CFileTry(const CFileTry&) = delete;
    CFileTry& operator=(const CFileTry&) = delete;

    bool Open(const std::string& path, Mode mode) { return m_file.Open(path, mode); }
    // Closes the file if it is open; never fails.
    virtual void Close() { m_file.Close(); }
    bool IsOpen() const { return m_file.IsOpen(); }

    // Bytes read at the current position (0 at the end), or -1.
    std::int64_t Read(void* buffer, std::size_t count) { return m_file.Read(buffer, count); }
    bool Write(const void* buffer, std::size_t count) { return m_file.Write(buffer, count); }
    bool WriteByte(unsigned char b) { return m_file.Write(&b, 1); }
    // The byte at the current position, or -1 when none could be read.
    int ReadByte();
    // True only when the position reached is `pos`.
    bool SeekTo(std::int64_t pos) { return pos >= 0 && m_file.Seek(pos) == pos; }
    // Reads up to `count` bytes at `pos`: the count read, or -1. These two
    // leave the current position alone.
    std::int64_t ReadAt(std::int64_t pos, void* buffer, std::size_t count);
    bool WriteAt(std::int64_t pos, const void* buffer, std::size_t count);
    bool SetLength(std::int64_t length) { return m_file.SetLength(length); }
    std::int64_t GetLength() const { return m_file.Length(); }
    bool Sync() { return m_file.Sync(); }
    // Why the last opening, write, length change or sync failed.
    platform::FileFault LastFault() const { return m_file.LastFault(); }
    // The file itself, for the socket layer to send from.
    const platform::NativeFile& Native() const { return m_file; }

private:
    platform::NativeFile m_file;
};
