#pragma once
// A growable buffer of plain elements owned through the C allocator: the
// transfer buffer of every data connection and the storage of CStringChar.
#include <cstdlib>
#include <cstring>

template <typename T> class CMemBuffBase {
public:
    CMemBuffBase() = default;
    virtual ~CMemBuffBase() { Free(); }
    CMemBuffBase(const CMemBuffBase&) = delete;
    CMemBuffBase& operator=(const CMemBuffBase&) = delete;

    // Reallocates to n elements when n > 0 and differs from the size, keeping
    // what fits. On allocation failure the old contents stay as they were.
    void Resize(int n) {
        if (n <= 0 || n == m_size)
            return;
        void* grown = std::realloc(m_data, static_cast<std::size_t>(n) * sizeof(T));
        if (!grown)
            return;
        m_data = static_cast<T*>(grown);
        m_size = n;
    }
    // Grows to at least n elements; returns the data (null when there is none).
    T* Reserve(int n) {
        if (m_size < n)
            Resize(n);
        return m_data;
    }
    bool Fill(T value) { return FillCount(value, m_size); }
    bool FillCount(T value, int count) {
        if (!m_data || count < 0 || count > m_size)
            return false;
        for (int i = 0; i < count; ++i)
            m_data[i] = value;
        return true;
    }
    bool CopyFrom(const CMemBuffBase& other) { return CopyIn(other.m_data, other.m_size); }
    // Copies `count` elements to the start. Refuses (false) rather than grows
    // when the buffer is smaller than `count`: callers Reserve first.
    bool CopyIn(const T* source, int count) {
        if (!m_data || count < 0 || count > m_size || (count > 0 && !source))
            return false;
        if (count > 0)
            std::memmove(m_data, source, static_cast<std::size_t>(count) * sizeof(T));
        return true;
    }
    int GetSize() const { return m_size; }
    T* GetData() const { return m_data; }
    void Free() {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
    }

private:
    T* m_data = nullptr;
    int m_size = 0;
};
