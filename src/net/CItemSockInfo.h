#pragma once
// The size record of one transfer: the list row it serves, its local file,
// the position reached and the total size. Position and size are written by a
// sending thread while the engine thread shows them, so they are atomic; the
// row and path change only while no thread runs.
#include "store/CStringArrayData.h"

#include <atomic>
#include <cstdint>
#include <string>

class CItemSockInfo {
public:
    CItemSockInfo() = default;
    CItemSockInfo(const CItemSockInfo& other) { *this = other; }
    CItemSockInfo& operator=(const CItemSockInfo& other) {
        if (this != &other) {
            m_row = other.m_row;
            m_path = other.m_path;
            m_position.store(other.m_position.load());
            m_size.store(other.m_size.load());
        }
        return *this;
    }

    const CStringArrayData& GetRow() const { return m_row; }
    void SetRow(const CStringArrayData& row) { m_row = row; }
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }
    std::int64_t GetPosition() const { return m_position.load(); }
    void SetPosition(std::int64_t position) { m_position.store(position); }
    std::int64_t GetSize() const { return m_size.load(); }
    void SetSize(std::int64_t size) { m_size.store(size); }
    // position x 100 / size, truncated; 0 for a size of 0.
    int GetPercent() const {
        std::int64_t size = GetSize();
        return size == 0 ? 0
                         : static_cast<int>(static_cast<double>(GetPosition()) * 100.0 /
                                            static_cast<double>(size));
    }

private:
    CStringArrayData m_row;
    std::string m_path;
    std::atomic<std::int64_t> m_position{0};
    std::atomic<std::int64_t> m_size{0};
};
