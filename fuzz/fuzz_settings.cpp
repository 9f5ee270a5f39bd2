// Setting.ini as found on disk: loaded, saved, loaded again.
#include "FuzzSupport.h"
#include "store/CIniFileData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::App();
    const std::string folder = fuzz::Folder();
    fuzz::WriteFile(folder + "Setting.ini", data, size);
    int port = 0;
    {
        CIniFileData ini(folder);
        port = ini.Server().GetFilePort();
        ini.Server().GetLineNum();
        CIniCreate(folder + "Setting.ini")
            .WriteString("LIST_SHARE_FILE", "LIST_WIDTH", "300,100,100,100,");
    }
    CIniFileData again(folder);
    if (again.Server().GetFilePort() != port)
        __builtin_trap(); // a save loses nothing
    return 0;
}
