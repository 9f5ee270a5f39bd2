#pragma once
// What a node puts into every message it builds: its nickname, its download
// bandwidth, its listening port and the size of its list file. The node
// provides it; tests provide their own.
#include <cstdint>
#include <string>

class CSenderProfile {
public:
    virtual ~CSenderProfile() = default;
    // The own nickname (server-side settings).
    virtual std::string GetNickName() = 0;
    // The own download bandwidth in bytes per second (client-side settings).
    virtual int GetClientLineSpeed() = 0;
    // The own listening port; 0 for a node that does not accept connections.
    virtual int GetFilePort() = 0;
    // Size in bytes of the current list file, -1 when there is none.
    virtual std::int64_t GetListFileSize() = 0;
};
