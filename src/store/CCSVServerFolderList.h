#pragma once
// UpFolder.txt: the shared folders of this node, one row each (the folder's
// full path). It also decides which files a peer may fetch.
#include "store/CCSVWriteHandle.h"

#include <string>
#include <vector>

class CCSVServerFolderList : public CCSVWriteHandle {
public:
    explicit CCSVServerFolderList(std::string programFolder = {})
        : m_programFolder(std::move(programFolder)) {}

    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    // Appends a folder (no duplicate or existence check).
    void AddFolder(const std::string& path) { push_back(CStringArrayData{path}); }
    bool Load() { return Read(Path(), kNoLimit); }
    bool Save() { return WriteFile(Path()); }
    std::string Path() const { return m_programFolder + "UpFolder.txt"; }

    // Whether a peer may fetch `path`. The path is resolved for "." and ".."
    // first and must then lie inside a shared folder, byte for byte, below a
    // "/". When the file exists, its symbolic links count too: its real path
    // must lie inside the real path of a shared folder. So ".." climbs, paths
    // elsewhere and links that lead out of the shares are refused, while a
    // missing file inside a share is allowed (opening it then fails). Rows
    // without a field are passed over.
    bool IsInSharedFolder(const std::string& path) const;

    // The shared folders as they stand in the rows (rows without a field left out).
    std::vector<std::string> Folders() const;
    // The real paths of the shared folders that exist.
    std::vector<std::string> RealFolders() const;

private:
    std::string m_programFolder;
};

// `path` with its "." and ".." components resolved and repeated "/" folded;
// empty for a path that is not absolute.
std::string NormalizePath(const std::string& path);
// Whether `path` lies below `folder` ("/" after the folder text, or the folder
// text ending in "/"), byte for byte.
bool IsInsideFolder(const std::string& path, const std::string& folder);
