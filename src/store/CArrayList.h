#pragma once
// An owning array of pointers: adding appends unless the same pointer is
// there already; removing deletes the element after it has left the array;
// destroying the array deletes every element, the last first.
#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T> class CArrayList {
public:
    CArrayList() = default;
    virtual ~CArrayList() { RemoveAll(); }
    CArrayList(const CArrayList&) = delete;
    CArrayList& operator=(const CArrayList&) = delete;

    // The index of the appended pointer; 0 (and no change) when it is present.
    int AddPointer(T* p) {
        if (Contains(p))
            return 0;
        m_items.push_back(p);
        return static_cast<int>(m_items.size()) - 1;
    }
    // Removes `count` entries from `index`, the last first, deleting each.
    void RemoveAt(std::size_t index, std::size_t count = 1) {
        for (std::size_t n = count; n > 0; --n) {
            std::size_t i = index + n - 1;
            if (i >= m_items.size())
                continue;
            T* item = m_items[i];
            m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
            delete item;
        }
    }
    void RemoveAll() {
        while (!m_items.empty())
            RemoveAt(m_items.size() - 1);
    }
    bool Contains(const T* p) const {
        return std::find(m_items.begin(), m_items.end(), p) != m_items.end();
    }
    std::size_t GetSize() const { return m_items.size(); }
    T* GetAt(std::size_t i) const { return m_items[i]; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<T*> m_items;
};
