#pragma once
// The the one listening socket of a node.
class CListenSock {
public:
    CListenSock() = default;
    CListenSock(const CListenSock&) = delete;
    CListenSock& operator=(const CListenSock&) = delete;
};
