#pragma once
// Owns at most one object: deleting the holder deletes it, Set replaces it.
#include <memory>

template <typename T> class CMemBuffClassBase {
public:
    CMemBuffClassBase() = default;
    virtual ~CMemBuffClassBase() = default;
    CMemBuffClassBase(const CMemBuffClassBase&) = delete;
    CMemBuffClassBase& operator=(const CMemBuffClassBase&) = delete;

    void Free() { m_held.reset(); }
    // Deletes the held object (if it is not `p` itself), then holds `p`.
    void Set(T* p) {
        if (p != m_held.get())
            m_held.reset(p);
    }
    T* Get() const { return m_held.get(); }
    // Gives the object up without deleting it.
    T* Release() { return m_held.release(); }

private:
    std::unique_ptr<T> m_held;
};
