#pragma once
// The raw socket operations of every connection; each refuses (-1 or false)
// to act on a closed socket.
#include "platform/AsyncSocket.h"

#include <string>

class CAsyncSocketPlus : public platform::AsyncSocket {
public:
    // Send buffer of outgoing sockets, so a sending thread hands over a pacing
    // slice in as few calls as possible.
    static constexpr int kSendBufferBytes = 262144;

    // Starts connecting; false only when the host cannot be resolved (the
    // outcome of everything else arrives as OnConnect).
    virtual bool ConnectTo(const std::string& host, int port) { return StartConnect(host, port); }
    // Closes, then creates a stream socket (type 1) bound to `port` (0: any)
    // with the large send buffer. True when open.
    bool OpenSocket(int type, int port);
    int SendBytes(const void* data, int length);
    int ReceiveBytes(void* buffer, int size);
    // Closes, then listens on `port` with the longest queue of waiting
    // connections the system grants, so a burst of nodes connecting at once
    // is accepted at once instead of being dropped and retried by the kernel.
    virtual bool Listen(int port);
    // Accepts a waiting connection into `target`; false (nothing accepted)
    // when `target` is open already.
    bool AcceptInto(CAsyncSocketPlus& target) { return Accept(target); }
};
