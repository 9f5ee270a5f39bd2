// A list file received from a peer, loaded on the worker as a node does.
#include "FuzzSupport.h"
#include "store/CCSVServerFileList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::App();
    const std::string path = fuzz::Folder() + "peer_100__incomplete__0";
    fuzz::WriteFile(path, data, size);
    CCSVServerFileList list(fuzz::Folder());
    list.StartLoad(path, "192.0.2.1");
    list.EndThread();
    for (const CStringArrayData& row : list) {
        if (row.size() != 7 || row[6] != "192.0.2.1")
            __builtin_trap();
    }
    return 0;
}
