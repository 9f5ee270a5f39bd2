#pragma once
// A node that shares files for others to download in a test, and the row its
// list offers for one of them.
#include "store/CStringArrayData.h"
#include "store/FileUtil.h"
#include "support/NodeFixture.h"
#include "support/TransferDriver.h"

#include <string>

// Both line bandwidths of `node` at 100 MB/s.
inline void FastLines(CNode& node) {
    node.theIniFileData.Server().SetLineSpeed(100000000);
    node.theIniFileData.Client().SetLineSpeed(100000000);
}

// The row `owner`'s list offers for its shared file `path`.
inline CStringArrayData ListRowFor(CNode& owner, const std::string& path,
                                   const std::string& host = "127.0.0.1") {
    return {GetPathFileName(path),
            std::to_string(FileSizeOf(path)),
            path,
            "0",
            std::to_string(owner.GetFilePort()),
            owner.GetNickName(),
            host};
}

// A listening node "nodeB" with fast lines and a shared folder.
struct SharingNode {
    TestNode b{"nodeB"};
    int port;
    std::string share;
    SharingNode() {
        port = b.Listen();
        FastLines(*b);
        share = b.Dir() / "share";
        MakeDirs(share);
    }
    // Writes `bytes` as the shared file `name` and rebuilds the list.
    std::string Put(const std::string& name, const std::string& bytes) {
        WriteBytes(share + "/" + name, bytes);
        ShareFolder(*b, share);
        return share + "/" + name;
    }
};
