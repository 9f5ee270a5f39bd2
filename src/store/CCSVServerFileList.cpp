#include "store/CCSVServerFileList.h"

#include "store/FileUtil.h"

#include <cstdio>

CCSVServerFileList::CCSVServerFileList(const std::string& programFolder)
    : m_programFolder(programFolder) {
    MakeDirs(m_programFolder + "UpList");
}

std::string CCSVServerFileList::ListFilePath() const {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", m_listNumber);
    return m_programFolder + "UpList/UpFile" + number;
}

std::int64_t CCSVServerFileList::ListFileSize() const {
    return FileSizeOf(ListFilePath());
}
