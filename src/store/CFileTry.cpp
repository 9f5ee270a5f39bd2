/*
 * Forwards reads and writes to the platform file; ReadByte turns a failed one-byte read into -1
 * instead of a byte value.
 */
#include "store/CFileTry.h"

int CFileTry::ReadByte() {
    unsigned char b = 0;
    return m_file.Read(&b, 1) == 1 ? b : -1;
}

std::int64_t CFileTry::ReadAt(std::int64_t pos, void* buffer, std::size_t count) {
    return m_file.ReadAt(pos, buffer, count);
}

bool CFileTry::WriteAt(std::int64_t pos, const void* buffer, std::size_t count) {
    return m_file.WriteAt(pos, buffer, count);
}
