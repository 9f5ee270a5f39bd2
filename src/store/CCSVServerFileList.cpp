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
    // The mailbox holds a descriptor only while a load runs. When the system
    // has none to give, the list is loaded here instead.
    if (!m_mailbox.Open() || !StartThread(0))
        Install(LoadReceived());
}

void CCSVServerFileList::Run(int) {
    m_mailbox.Post([this, list = LoadReceived()] { Install(list); });
}

std::shared_ptr<const CCSVServerFileList::Received> CCSVServerFileList::LoadReceived() {
    if (!PathExists(m_loadPath))
        return nullptr;
    SetByteLimit(kMaxReceivedBytes);
    SetSpareFields(1); // the peer's host, appended below
    bool ok = Read(m_loadPath, m_rowLimit);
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
    return list;
}

void CCSVServerFileList::Install(std::shared_ptr<const Received> list) {
    m_mailbox.Close();
    if (!list)
        return; // no file to load: nothing changes
    m_received = std::move(list);
    if (m_notify)
        m_notify();
}

std::unique_ptr<CCSVServerFileList::RebuildJob>
CCSVServerFileList::BeginRebuild(CCSVServerFolderList& folders) {
    folders.Load();
    auto job = std::make_unique<RebuildJob>();
    job->folders = folders;
    job->programFolder = m_programFolder;
    if (m_settings) {
        m_port = m_settings->Server().GetFilePort();
        job->nickname = m_settings->Server().GetNickName();
    }
    job->port = m_port;
    job->listNumber = ++m_reservedNumber;
    job->rowLimit = m_rowLimit;
    return job;
}

namespace {

using Job = CCSVServerFileList::RebuildJob;

bool MayList(const Job& job, const CFileData& entry) {
    if (!entry.isLink)
        return true; // inside a scanned folder, so inside a share
    auto real = platform::RealPath(entry.path);
    if (!real)
        return false;
    for (const std::string& share : job.realShares) {
        if (IsInsideFolder(*real, share) || *real == share)
            return true;
    }
    return false;
}

// Adds the row of a file; false for an empty file or one whose path holds
// "__incomplete__" (an unfinished download).
bool AddFile(Job& job, const CFileData& file, const std::string& time) {
    if (platform::FindText(file.path, "__incomplete__") != std::string::npos)
        return false;
    if (file.size == 0)
        return false;
    job.rows.push_back(CStringArrayData{GetPathFileName(file.path),
                                        FormatInt64(static_cast<std::int64_t>(file.size)),
                                        file.path, time, FormatInt64(job.port), job.nickname});
    return true;
}

// Adds the files of `folder` and its subfolders, depth first, files before
// subfolders, until the list holds its limit of rows. Returns the count added.
int ScanFolder(Job& job, const std::string& folder, const std::string& time) {
    const auto limit = static_cast<std::size_t>(job.rowLimit);
    if (job.rows.size() >= limit || job.cancelled)
        return 0;
    // A folder reached twice (through links, or shares inside shares) is
    // scanned once per rebuild, so link loops end.
    if (auto real = platform::RealPath(folder)) {
        if (!job.visited.insert(*real).second)
            return 0;
    }
    std::vector<CFileData> files;
    std::vector<CFileData> subfolders;
    ListFolder(files, subfolders, folder, &job.skippedNames);
    int count = 0;
    for (const CFileData& file : files) {
        if (job.rows.size() >= limit || job.cancelled)
            return count;
        if (file.path.find_first_of("\r\n") != std::string::npos) {
            ++job.skippedNames; // a line break cannot travel inside a list row
            continue;
        }
        if (MayList(job, file) && AddFile(job, file, time))
            ++count;
    }
    for (const CFileData& sub : subfolders) {
        if (MayList(job, sub))
            count += ScanFolder(job, sub.path, time);
    }
    return count;
}

std::string ListFileName(const std::string& programFolder, int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", number);
    return programFolder + "UpList/UpFile" + text;
}

} // namespace

void CCSVServerFileList::RunRebuild(RebuildJob& job) {
    job.realShares = job.folders.RealFolders();
    job.visited.clear();
    const std::string time = FormatInt64(static_cast<std::int64_t>(std::time(nullptr)));
    for (const CStringArrayData& row : job.folders) {
        bool named = !row.empty() && !row[0].empty();
        job.counts.push_back(named ? ScanFolder(job, row[0], time) : 0);
    }
    if (job.rows.size() > static_cast<std::size_t>(job.rowLimit))
        job.rows.resize(static_cast<std::size_t>(job.rowLimit));
    job.rows.insert(job.rows.begin(), CStringArrayData{"0"});
    // A scan cut short lists only part of the folders: it writes nothing.
    if (!job.cancelled)
        job.written = job.rows.WriteFile(ListFileName(job.programFolder, job.listNumber));
    job.realShares.clear();
    job.visited.clear();
}

std::vector<int> CCSVServerFileList::FinishRebuild(RebuildJob& job) {
    if (job.listNumber > m_listNumber && !job.cancelled) {
        m_listNumber = job.listNumber;
        static_cast<std::vector<CStringArrayData>&>(*this) = std::move(job.rows);
        m_skippedNames = job.skippedNames;
    }
    return job.counts;
}

std::vector<int> CCSVServerFileList::Rebuild(CCSVServerFolderList& folders) {
    std::unique_ptr<RebuildJob> job = BeginRebuild(folders);
    RunRebuild(*job);
    return FinishRebuild(*job);
}

std::string CCSVServerFileList::ListFilePath() const {
    return ListFileName(m_programFolder, m_listNumber);
}

std::int64_t CCSVServerFileList::ListFileSize() const {
    return FileSizeOf(ListFilePath());
}
