/*
 * Picks the data folder, creates it and returns it as a resolved CP932 path. ResolveDataFolder
 * converts a given --data-dir from UTF-8. Without one it uses DefaultDataFolder, which takes the
 * program file's folder when that is a writable directory and PerUserDataFolder otherwise.
 */
#include "app/DataFolder.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "store/FileUtil.h"

#include <QFileInfo>
#include <QStandardPaths>

std::string PerUserDataFolder() {
    // The generic location plus the desktop program's name is the desktop
    // program's own application data location, whatever program asks.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    auto cp932 = platform::Utf8ToCp932((base + "/tovrel").toStdString());
    // An empty result stands for a name CP932 cannot hold; ResolveDataFolder turns it into an
    // error.
    return cp932 ? *cp932 : std::string();
}

std::string DefaultDataFolder(const std::string& programFolder) {
    auto native = platform::ToNativePath(TrimSeparators(programFolder));
    if (native) {
        QFileInfo info(QString::fromStdString(*native));
        if (info.isDir() && info.isWritable())
            return programFolder;
    }
    return PerUserDataFolder();
}

std::optional<std::string> ResolveDataFolder(const std::string& dataDirArg, std::string& error) {
    std::string folder;
    if (dataDirArg.empty()) {
        folder = DefaultDataFolder(GetPathFolder(platform::ProgramFilePath()));
        if (folder.empty()) {
            error = "the per-user data folder's name cannot be written in the CP932 code page";
            return std::nullopt;
        }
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
        error = "cannot create the data folder " +
                (dataDirArg.empty() ? platform::Cp932ToUtf8(folder).value_or(folder) : dataDirArg);
        return std::nullopt;
    }
    auto real = platform::RealPath(folder);
    if (!real) {
        error = "cannot resolve the data folder " + dataDirArg;
        return std::nullopt;
    }
    // The trailing '/' lets callers append file names directly; the root keeps its single '/'.
    return *real == "/" ? *real : *real + "/";
}
