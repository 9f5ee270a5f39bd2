#pragma once
// The operations that receive a list or a file.
class CReceiveFileSockList {
public:
    CReceiveFileSockList() = default;
    CReceiveFileSockList(const CReceiveFileSockList&) = delete;
    CReceiveFileSockList& operator=(const CReceiveFileSockList&) = delete;
};
