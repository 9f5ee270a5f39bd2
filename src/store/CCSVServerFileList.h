#pragma once
// This node's list of shared files, and the list file sent to other nodes.
#include <cstdint>
#include <string>

class CCSVServerFileList {
public:
    // `programFolder` ends with "/"; the list folder "UpList" is created in it.
    explicit CCSVServerFileList(const std::string& programFolder);

    // UpList/UpFile0001, UpFile0002, ... : the file of the current list number.
    std::string ListFilePath() const;
    // Size of the current list file, -1 when it does not exist.
    std::int64_t ListFileSize() const;

private:
    std::string m_programFolder;
    int m_listNumber = 0;
};
