#include "app/DataFolder.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "store/FileUtil.h"

std::optional<std::string> ResolveDataFolder(const std::string& dataDirArg, std::string& error) {
    std::string folder;
    if (dataDirArg.empty()) {
        folder = GetPathFolder(platform::ProgramFilePath());
    } else {
        auto cp932 = platform::Utf8ToCp932(dataDirArg);
        if (!cp932) {
            error =
                "the data folder's name cannot be written in the CP932 code page: " + dataDirArg;
            return std::nullopt;
        }
        folder = *cp932;
    }
    folder = TrimSeparators(folder);
    if (!MakeDirs(folder) || !DirExists(folder)) {
        error = "cannot create the data folder " + dataDirArg;
        return std::nullopt;
    }
    auto real = platform::RealPath(folder);
    if (!real) {
        error = "cannot resolve the data folder " + dataDirArg;
        return std::nullopt;
    }
    return *real == "/" ? *real : *real + "/";
}
