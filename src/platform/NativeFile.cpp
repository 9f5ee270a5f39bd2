/*
 * Wraps one POSIX file descriptor per NativeFile. After opening and writing calls it records a
 * FileFault, which LastFault reports. Failures pass through Note, which maps errno with
 * FaultOfError. Calls interrupted by a signal (EINTR) are retried, and writes loop until all bytes
 * are taken. Close resets the fault; it runs from the destructor and at the start of every Open.
 */
#include "platform/NativeFile.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileFault FaultOfError(int error) {
    if (error == 0)
        return FileFault::None;
    return error == ENOSPC || error == EDQUOT ? FileFault::NoSpace : FileFault::Other;
}

NativeFile::~NativeFile() {
    Close();
}

bool NativeFile::Note(bool ok) {
    // A failure with errno 0 counts as EIO, so a false return never reports None.
    m_fault = ok ? FileFault::None : FaultOfError(errno == 0 ? EIO : errno);
    return ok;
}

bool NativeFile::Open(const std::string& path, Mode mode) {
    Close();
    m_fault = FileFault::Other;
    auto native = ToNativePath(path);
    if (!native)
        return false;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::CreateTruncate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::ReadWriteCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    int fd;
    do {
        // The 0644 permissions apply only when O_CREAT makes a new file.
        fd = ::open(native->c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Note(false);
    struct stat st {};
    // open succeeds on a folder for reading, so folders are refused here and the descriptor is
    // closed.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        m_fault = FileFault::Other;
        return false;
    }
    m_fd = fd;
    return Note(true);
}

void NativeFile::Close() {
    m_fault = FileFault::None;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::int64_t NativeFile::Read(void* buffer, std::size_t count) {
    if (m_fd < 0)
        return -1;
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool NativeFile::Write(const void* buffer, std::size_t count) {
    if (m_fd < 0) {
        m_fault = FileFault::Other;
        return false;
    }
    const char* p = static_cast<const char*>(buffer);
    // write may take fewer bytes than asked; the loop goes on from where it stopped.
    while (count > 0) {
        ssize_t n = ::write(m_fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC; // a write that takes nothing: the file system is full
        if (n <= 0)
            return Note(false);
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return Note(true);
}

std::int64_t NativeFile::ReadAt(std::int64_t position, void* buffer, std::size_t count) {
    if (m_fd < 0 || position < 0)
        return -1;
    ssize_t n;
    do {
        // pread and pwrite leave the descriptor's offset where it was, so these calls can be mixed
        // with Read, Write and Seek.
        n = ::pread(m_fd, buffer, count, position);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool NativeFile::WriteAt(std::int64_t position, const void* buffer, std::size_t count) {
    if (m_fd < 0 || position < 0) {
        m_fault = FileFault::Other;
        return false;
    }
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t n = ::pwrite(m_fd, p, count, position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC; // a write that takes nothing: the file system is full
        if (n <= 0)
            return Note(false);
        p += n;
        position += n;
        count -= static_cast<std::size_t>(n);
    }
    return Note(true);
}

std::int64_t NativeFile::Seek(std::int64_t position) {
    if (m_fd < 0 || position < 0)
        return -1;
    // Answers the new offset, or -1 on failure.
    return ::lseek(m_fd, position, SEEK_SET);
}

std::int64_t NativeFile::Length() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    // The size comes from the open descriptor, so it includes this file's own writes; it is -1
    // when the file is closed.
    return st.st_size;
}

bool NativeFile::SetLength(std::int64_t length) {
    if (m_fd < 0 || length < 0) {
        m_fault = FileFault::Other;
        return false;
    }
    int r;
    do {
        r = ::ftruncate(m_fd, length);
    } while (r != 0 && errno == EINTR);
    return Note(r == 0);
}

bool NativeFile::Sync() {
    if (m_fd < 0) {
        m_fault = FileFault::Other;
        return false;
    }
    return Note(::fsync(m_fd) == 0);
}

} // namespace platform
