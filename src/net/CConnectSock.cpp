/*
 * Wraps single socket reads and sends as text messages, and closes this end when the peer closes.
 */
#include "net/CConnectSock.h"

#include <cstring>

std::string CConnectSock::ReceiveText() {
    char buffer[kMaxMessageBytes + 1] = {};
    int n = ReceiveBytes(buffer, kMaxMessageBytes);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    // strlen stops at the first zero byte, so any bytes after it are dropped.
    return std::string(buffer, std::strlen(buffer));
}

bool CConnectSock::SendText(const std::string& text) {
    return SendBytes(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

void CConnectSock::OnClose(int) {
    Close();
}
