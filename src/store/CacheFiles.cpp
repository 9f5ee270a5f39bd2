/*
 * Places downloads in the program folder's "Cashe/" as name + "__incomplete__" + size, beside a
 * ".prog" progress file and, for folder downloads, a ".dest" file holding the relative folder.
 * Names a peer sends pass through LocalFileName and SafeRelativeFolder before they become part of
 * a path. OutputPathInFolder then resolves links folder by folder so the finished file stays under
 * the output folder, and ReadDestination cleans the stored folder again on every read.
 */
#include "store/CacheFiles.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "store/CFileShareProg.h"
#include "store/FileUtil.h"
#include "store/TextUtil.h"

std::string CacheFolder(const std::string& programFolder) {
    return programFolder + "Cashe/";
}

std::string CachePath(const std::string& programFolder, const std::string& name,
                      std::int64_t size) {
    // Example: folder "/opt/t/", name "a.txt" and size 1024 give
    // "/opt/t/Cashe/a.txt__incomplete__1024", which StripIncomplete turns back into
    // "/opt/t/Cashe/a.txt".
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
    // With "/d/a.TXT" taken, the candidates run "/d/a(2).txt", "/d/a(3).txt" and so on, with the
    // extension lowered by GetPathExt; after 999999 taken names the path comes back unchanged.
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
    // Only the last component at "/" or "\" survives, and GetPathFileName lowers the extension, so
    // "dir\Song.MP3" becomes "Song.mp3".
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

namespace {

constexpr std::size_t kMaxNativeName = 255;

// One part of a relative folder made a name the local system holds.
std::string SafePart(std::string part) {
    for (char& c : part) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f)
            c = '_';
    }
    if (!platform::ToNativePath(part)) {
        // Bytes that are no CP932: each becomes "_", the characters around
        // them stay.
        std::string kept;
        // Steps one character at a time with CharLength, so a two-byte character is either kept or
        // replaced whole.
        for (std::size_t i = 0; i < part.size(); i += platform::CharLength(part, i)) {
            const std::string one = part.substr(i, platform::CharLength(part, i));
            kept += platform::ToNativePath(one) ? one : std::string("_");
        }
        part = kept;
    }
    // Longer than a file name may be: cut at a character boundary.
    while (!part.empty()) {
        const auto native = platform::ToNativePath(part);
        if (native && native->size() <= kMaxNativeName)
            break;
        // Each pass leaves `last` at the start of the final character and drops that character,
        // until the native form fits kMaxNativeName bytes; a part that never converts shrinks to
        // empty.
        std::size_t last = 0;
        for (std::size_t i = 0; i < part.size(); i += platform::CharLength(part, i))
            last = i;
        part.resize(last);
    }
    return part;
}

} // namespace

std::string SafeRelativeFolder(const std::string& path) {
    std::string out;
    std::string part;
    // The "." and ".." test is repeated after SafePart because cleaning can change the text; for
    // example, "..\x/./y" gives "x/y".
    auto flush = [&] {
        if (!part.empty() && part != "." && part != "..") {
            std::string safe = SafePart(part);
            if (!safe.empty() && safe != "." && safe != "..") {
                if (!out.empty())
                    out += '/';
                out += safe;
            }
        }
        part.clear();
    };
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = platform::CharLength(path, i);
        // Only a one-byte character can be a separator, so a trail byte equal to "/" or "\" stays
        // inside its character.
        if (length == 1 && (path[i] == '/' || path[i] == '\\'))
            flush();
        else
            part.append(path, i, length);
        i += length;
    }
    flush();
    return out;
}

std::optional<std::string> OutputPathInFolder(const std::string& outputFolder,
                                              const std::string& relativeFolder,
                                              const std::string& name) {
    const std::string root = TrimSeparators(outputFolder);
    if (!MakeDirs(root))
        return std::nullopt;
    const auto realRoot = platform::RealPath(root);
    if (!realRoot)
        return std::nullopt;
    // Every resolved folder must start with this prefix; the trailing "/" keeps a sibling such as
    // "/out2" from matching "/out".
    const std::string inside = TrimSeparators(*realRoot) + "/";
    // Folder by folder, each checked before anything is made in it: a link
    // inside the output folder must not carry the file, nor a new folder,
    // elsewhere.
    std::string folder = root;
    const std::string relative = SafeRelativeFolder(relativeFolder);
    std::size_t from = 0;
    while (from < relative.size()) {
        std::size_t slash = relative.find('/', from);
        if (slash == std::string::npos)
            slash = relative.size();
        folder += "/" + relative.substr(from, slash - from);
        from = slash + 1;
        if (!DirExists(folder) && !PathExists(folder))
            platform::CreateFolder(folder);
        const auto real = platform::RealPath(folder);
        // A link pointing outside, a folder that could not be made, or a file in its place ends
        // the walk with nullopt before anything deeper is created. When the relative folder is
        // empty, the file goes straight into the root.
        if (!real || !DirExists(folder) || real->rfind(inside, 0) != 0)
            return std::nullopt;
    }
    return folder + "/" + name;
}

std::string DestinationFilePath(const std::string& cachePath) {
    return cachePath + ".dest";
}

bool WriteDestination(const std::string& cachePath, const std::string& relativeFolder) {
    return WriteFileReplacing(DestinationFilePath(cachePath), SafeRelativeFolder(relativeFolder));
}

std::optional<std::string> ReadDestination(const std::string& cachePath) {
    CFileTry file;
    if (!file.Open(DestinationFilePath(cachePath), CFileTry::Mode::Read))
        return std::nullopt;
    // At most 65536 bytes are read and longer content is cut; the text is then cleaned by
    // SafeRelativeFolder as if a peer had sent it.
    std::string text(65536, '\0');
    const std::int64_t got = file.Read(text.data(), text.size());
    if (got < 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return SafeRelativeFolder(text);
}
