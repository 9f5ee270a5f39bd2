// A progress file as found in the cache: opened for a download of some size,
// then written by a line from its start, as many pieces as the input says.
// Nothing may be written outside the two files, and the data file never
// grows past the size.
#include "FuzzSupport.h"
#include "store/CFileShareOpe.h"
#include "store/FileUtil.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::string path = fuzz::Folder() + "f__incomplete__x";
    DeleteFileForce(path);
    // The first four bytes choose the download's size (up to 16 MB).
    const std::int64_t total = (data[0] | data[1] << 8 | data[2] << 16) % 16000001;
    const unsigned pieces = data[3] % 8;
    fuzz::WriteFile(path + ".prog", data + 4, size - 4);
    CFileShareOpe pair;
    if (pair.Open(path, total)) {
        CFileShareProg& prog = pair.GetProg();
        prog.IncUserCount();
        std::vector<unsigned char> bytes(700000, 0x5a);
        for (unsigned i = 0; i < pieces; ++i) {
            std::int64_t start = prog.FindStart();
            if (start < 0)
                break;
            prog.TakeCurrent();
            pair.Write(bytes.data(), start, static_cast<std::int64_t>(bytes.size()));
        }
        prog.CountDone();
        prog.DecUserCount();
        pair.Close();
        if (FileSizeOf(path) > total && total > 0)
            __builtin_trap();
    }
    return 0;
}
