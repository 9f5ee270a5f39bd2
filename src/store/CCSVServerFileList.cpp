#include "store/CCSVServerFileList.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "store/CIniFileData.h"
#include "store/FileUtil.h"
#include "store/TextUtil.h"

#include <cstdio>
#include <ctime>

CCSVServerFileList::CCSVServerFileList(const std::string& programFolder, CIniFileData* settings)
    : m_programFolder(programFolder), m_settings(settings) {
    if (m_settings)
        MakeDirs(m_programFolder + "UpList");
}

CCSVServerFileList::~CCSVServerFileList() {
    EndThread();
}

void CCSVServerFileList::StartLoad(const std::string& path, const std::string& host) {
    EndThread();
    m_loadPath = path;
    m_peerHost = host;
    StartThread(0);
}

void CCSVServerFileList::Run(int) {
    if (!PathExists(m_loadPath))
        return;
    bool ok = Read(m_loadPath, kMaxRows);
    DeleteFileForce(m_loadPath);
    DeleteFileForce(m_loadPath + ".prog");
    auto list = std::make_shared<Received>();
    if (ok) {
        list->rows.reserve(size());
        list->nameStarts.reserve(size() + 1);
        for (CStringArrayData& row : *this) {
            if (row.size() != 6)
                continue;
            row.push_back(m_peerHost);
            list->lowerNames += platform::LowerAscii(row[0]);
            list->nameStarts.push_back(list->lowerNames.size());
            list->rows.push_back(std::move(row));
        }
    }
    clear(); // the table was only the reader's buffer
    shrink_to_fit();
    m_mailbox.Post([this, list = std::shared_ptr<const Received>(std::move(list))] {
        m_received = list;
        if (m_notify)
            m_notify();
    });
}

std::vector<int> CCSVServerFileList::Rebuild(CCSVServerFolderList& folders) {
    clear();
    folders.Load();
    m_realShares = folders.RealFolders();
    m_visited.clear();
    m_skippedNames = 0;
    std::vector<int> counts;
    for (const CStringArrayData& row : folders) {
        bool named = !row.empty() && !row[0].empty();
        counts.push_back(named ? ScanFolder(row[0]) : 0);
    }
    WriteListFile();
    m_realShares.clear();
    m_visited.clear();
    return counts;
}

bool CCSVServerFileList::MayList(const CFileData& entry) const {
    if (!entry.isLink)
        return true; // inside a scanned folder, so inside a share
    auto real = platform::RealPath(entry.path);
    if (!real)
        return false;
    for (const std::string& share : m_realShares) {
        if (IsInsideFolder(*real, share) || *real == share)
            return true;
    }
    return false;
}

int CCSVServerFileList::ScanFolder(const std::string& folder) {
    if (size() >= kMaxRows)
        return 0;
    // A folder reached twice (through links, or shares inside shares) is
    // scanned once per rebuild, so link loops end.
    if (auto real = platform::RealPath(folder)) {
        if (!m_visited.insert(*real).second)
            return 0;
    }
    std::vector<CFileData> files;
    std::vector<CFileData> subfolders;
    ListFolder(files, subfolders, folder, &m_skippedNames);
    int count = 0;
    for (const CFileData& file : files) {
        if (size() >= kMaxRows)
            return count;
        if (file.path.find_first_of("\r\n") != std::string::npos) {
            ++m_skippedNames; // a line break cannot travel inside a list row
            continue;
        }
        if (MayList(file) && AddFile(file))
            ++count;
    }
    for (const CFileData& sub : subfolders) {
        if (MayList(sub))
            count += ScanFolder(sub.path);
    }
    return count;
}

bool CCSVServerFileList::AddFile(const CFileData& file) {
    std::string nickname;
    if (m_settings) {
        m_port = m_settings->Server().GetFilePort();
        nickname = m_settings->Server().GetNickName();
    }
    if (platform::FindText(file.path, "__incomplete__") != std::string::npos)
        return false;
    if (file.size == 0)
        return false;
    push_back(CStringArrayData{
        GetPathFileName(file.path), FormatInt64(static_cast<std::int64_t>(file.size)), file.path,
        FormatInt64(static_cast<std::int64_t>(std::time(nullptr))), FormatInt64(m_port), nickname});
    return true;
}

bool CCSVServerFileList::WriteListFile() {
    NextListNumber();
    if (size() > kMaxRows)
        resize(kMaxRows);
    insert(begin(), CStringArrayData{"0"});
    return WriteFile(ListFilePath());
}

std::string CCSVServerFileList::ListFilePath() const {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", m_listNumber);
    return m_programFolder + "UpList/UpFile" + number;
}

std::int64_t CCSVServerFileList::ListFileSize() const {
    return FileSizeOf(ListFilePath());
}
