/*
 * Decides whether a requested path may be served, in two passes. NormalizePath resolves "." and
 * ".." as text, and IsInsideFolder compares the result with each row's folder. When the file
 * exists, its real path is then compared with the real paths of the shared folders, so a symbolic
 * link that leads out of the shares is refused.
 */
#include "store/CCSVServerFolderList.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

std::string NormalizePath(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return {};
    std::vector<std::string> parts;
    std::size_t start = 1;
    // The loop also runs when start equals the size, so a trailing slash yields an empty part that
    // is dropped; "/a/./b/../c//" keeps a and c and returns "/a/c".
    while (start <= path.size()) {
        std::size_t slash = platform::FindChar(path, '/', start);
        std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A ".." at the root is ignored rather than refused, so "/../etc" becomes "/etc".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    if (folder.empty())
        return false;
    std::string prefix = folder.back() == '/' ? folder : folder + "/";
    // The path must be strictly longer than the prefix, so the folder itself is not inside it, and
    // "/share" does not contain "/shared/x".
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> CCSVServerFolderList::Folders() const {
    std::vector<std::string> folders;
    for (const CStringArrayData& row : *this) {
        if (!row.empty() && !row[0].empty())
            folders.push_back(row[0]);
    }
    return folders;
}

std::vector<std::string> CCSVServerFolderList::RealFolders() const {
    std::vector<std::string> real;
    for (const std::string& folder : Folders()) {
        if (auto resolved = platform::RealPath(folder))
            real.push_back(*resolved);
    }
    return real;
}

bool CCSVServerFolderList::IsInSharedFolder(const std::string& path) const {
    const std::string resolved = NormalizePath(path);
    if (resolved.empty())
        return false;
    bool inside = false;
    for (const std::string& folder : Folders()) {
        if (IsInsideFolder(resolved, folder)) {
            inside = true;
            break;
        }
    }
    if (!inside)
        return false;
    auto real = platform::RealPath(resolved);
    if (!real)
        return true; // a missing file inside a share: opening it will fail
    // Shares that no longer exist have no real path, so an existing file under one of them is
    // refused here.
    for (const std::string& folder : RealFolders()) {
        if (IsInsideFolder(*real, folder))
            return true;
    }
    return false;
}
