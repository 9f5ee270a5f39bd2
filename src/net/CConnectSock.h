#pragma once
// A socket that carries messages: one read gives at most 1024 bytes of text,
// and a message leaves in one send.
#include "net/CAsyncSocketPlus.h"

#include <string>

class CConnectSock : public CAsyncSocketPlus {
public:
    static constexpr int kMaxMessageBytes = 1024;

    // Reads once, at most 1024 bytes; the text up to the first zero byte.
    // Empty when nothing could be read.
    std::string ReceiveText();
    // True when every byte of `text` was taken by one send.
    bool SendText(const std::string& text);

protected:
    // The peer closed: close this end too.
    void OnClose(int error) override;
};
