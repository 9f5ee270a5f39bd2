#include "store/CacheFiles.h"

#include "platform/CodePage.h"
#include "store/CFileShareProg.h"
#include "store/FileUtil.h"
#include "store/TextUtil.h"

std::string CacheFolder(const std::string& programFolder) {
    return programFolder + "Cashe/";
}

std::string CachePath(const std::string& programFolder, const std::string& name,
                      std::int64_t size) {
    return CacheFolder(programFolder) + name + "__incomplete__" + FormatInt64(size);
}

std::string StripIncomplete(const std::string& path) {
    std::size_t at = platform::FindText(path, "__incomplete__");
    return at == std::string::npos ? path : path.substr(0, at);
}

bool IsResumable(const std::string& path) {
    return PathExists(path) && PathExists(path + ".prog");
}

std::string MakeUniqueName(const std::string& path) {
    if (!PathExists(path))
        return path;
    const std::string base = GetPathFolder(path) + GetPathTitle(path);
    const std::string ext = GetPathExt(path);
    for (int n = 2; n < 1000000; ++n) {
        std::string candidate = base + "(" + std::to_string(n) + ")" + ext;
        if (!PathExists(candidate))
            return candidate;
    }
    return path;
}

void ResetStaleProgress(const std::string& folder) {
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    ListFolder(files, folders, folder);
    for (const CFileData& file : files) {
        if (GetPathExt(file.path) != ".prog")
            continue;
        CFileShareProg prog;
        if (prog.Open(GetPathNoExt(file.path), 0))
            prog.ResetAll();
        prog.Close();
    }
}

std::optional<std::string> LocalFileName(const CStringArrayData& row) {
    if (row.empty())
        return std::nullopt;
    std::string name = LastPathComponent(row[0]);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return GetPathFileName(name);
}

std::optional<std::string> CachePathForRow(const std::string& programFolder,
                                           const CStringArrayData& row) {
    auto name = LocalFileName(row);
    if (!name || row.size() < 2)
        return std::nullopt;
    return CachePath(programFolder, *name, ParseInt64(row[1]));
}
