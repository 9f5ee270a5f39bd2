/*
 * Thin wrappers over the platform socket: each opening call closes first and reports whether the
 * socket ended up open.
 */
#include "net/CAsyncSocketPlus.h"

bool CAsyncSocketPlus::OpenSocket(int type, int port) {
    Close();
    // Any type other than 1 creates nothing and returns false.
    if (type == 1)
        Create(port, kSendBufferBytes);
    return IsOpen();
}

int CAsyncSocketPlus::SendBytes(const void* data, int length) {
    if (!IsOpen() || length < 0)
        return -1;
    return Send(data, static_cast<std::size_t>(length));
}

int CAsyncSocketPlus::ReceiveBytes(void* buffer, int size) {
    if (!IsOpen() || size < 0)
        return -1;
    return Receive(buffer, static_cast<std::size_t>(size));
}

bool CAsyncSocketPlus::Listen(int port) {
    Close();
    if (!Create(port, 0))
        return false;
    if (!StartListening(LargestListenQueue())) {
        // Closes after a failed listen, so the socket is not left bound.
        Close();
        return false;
    }
    return true;
}
