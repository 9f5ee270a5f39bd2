#pragma once
// The accepted connections waiting for their first message.
class CListenSockList {
public:
    CListenSockList() = default;
    CListenSockList(const CListenSockList&) = delete;
    CListenSockList& operator=(const CListenSockList&) = delete;
};
