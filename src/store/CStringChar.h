#pragma once
// An owned, zero-terminated copy of a C string.
#include "store/CMemBuffBase.h"

#include <cstring>

class CStringChar {
public:
    explicit CStringChar(const char* text) {
        if (!text)
            return;
        int n = static_cast<int>(std::strlen(text)) + 1;
        if (char* data = m_buffer.Reserve(n))
            std::memcpy(data, text, static_cast<std::size_t>(n));
    }
    // The text; empty when built from a null string.
    const char* Get() const { return m_buffer.GetData() ? m_buffer.GetData() : ""; }

private:
    CMemBuffBase<char> m_buffer;
};
