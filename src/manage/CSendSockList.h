#pragma once
// The operations that send a list or a file.
class CSendSockList {
public:
    CSendSockList() = default;
    CSendSockList(const CSendSockList&) = delete;
    CSendSockList& operator=(const CSendSockList&) = delete;
};
