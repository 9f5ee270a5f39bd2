#pragma once
// A list of shared files. This node's own list (theSharedFileList) is built
// from the shared folders and written as the list file that other nodes
// fetch; a list received from another node is read by the same class on a
// worker thread into a Received, which the engine thread then shares.
//
// The list file: UpList/UpFile0001, UpFile0002, ... (a new number each
// rebuild), CSV, first row "0", then one row per shared file (at most
// kMaxRows, enough for a collection of a million files and more; a node that
// reads fewer rows of a list reads its first ones, as the rows are in scan
// order):
// file name (extension in lower case), size, full path, time of the rebuild
// (seconds since 1970), this node's port, its nickname.
#include "platform/CThreadBase.h"
#include "platform/EngineMailbox.h"
#include "store/CCSVServerFolderList.h"
#include "store/CCSVWriteHandle.h"
#include "store/CFileData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class CIniFileData;

class CCSVServerFileList : public CCSVWriteHandle, public CThreadBase {
public:
    static constexpr int kMaxRows = 2000000;
    // A received list is read up to this many bytes (rows of two million
    // files of ordinary names take about 300 MB), so a hostile peer's list of
    // long rows cannot fill the memory.
    static constexpr std::int64_t kMaxReceivedBytes = std::int64_t{512} << 20;

    // `programFolder` ends with "/". The own list creates the folder "UpList"
    // there and takes its port and nickname from `settings`; a received list
    // passes no settings.
    explicit CCSVServerFileList(const std::string& programFolder, CIniFileData* settings = nullptr);
    ~CCSVServerFileList() override;

    // A received list once loaded. It never changes, so search results share
    // its rows instead of copying them, and they stay valid after the list is
    // let go.
    struct Received {
        std::vector<CStringArrayData> rows; // seven fields each
        // Each row's file name with its ASCII letters lower-cased (double-byte
        // aware), made on the loading worker so a search needs no copies:
        // name i is lowerNames[nameStarts[i], nameStarts[i + 1]).
        std::string lowerNames;
        std::vector<std::size_t> nameStarts{0};

        std::string_view LowerName(std::size_t i) const {
            return std::string_view(lowerNames)
                .substr(nameStarts[i], nameStarts[i + 1] - nameStarts[i]);
        }
    };

    // Loads a received list file on a worker thread: the rows of six fields,
    // each with `host` as a seventh; then deletes the file and its ".prog",
    // and on the engine thread installs them as GetReceived() and calls the
    // notification.
    void StartLoad(const std::string& path, const std::string& host);
    // Called on the engine thread when a StartLoad has finished.
    void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }
    // The rows a scan lists and a load keeps at most: kMaxRows, smaller in
    // tests that reach it.
    void SetRowLimit(int rows) { m_rowLimit = rows; }
    // The last finished load (empty before one); engine thread.
    const std::shared_ptr<const Received>& GetReceived() const { return m_received; }

    // One rebuild of the own list, taken apart so that the scan, the slow
    // part, can run on a worker thread: BeginRebuild reads on the engine
    // thread what the scan needs (the shared folders, the port and nickname
    // to list, the next list number); RunRebuild scans and writes the new list
    // file touching nothing but the job, on any thread; FinishRebuild puts the
    // new rows and list number in place on the engine thread.
    struct RebuildJob {
        CCSVServerFolderList folders; // as loaded from UpFolder.txt
        std::string programFolder;
        int port = -1;
        std::string nickname;
        int listNumber = 0; // the number of the list file it writes
        int rowLimit = kMaxRows;
        // What the scan found: the rows ("0" first once written), the files
        // each folder added (folder order), the names passed over.
        CCSVWriteHandle rows;
        std::vector<int> counts;
        int skippedNames = 0;
        bool written = false;
        // Set from another thread to end the scan early (the program is
        // closing); a cancelled job writes no list file.
        std::atomic<bool> cancelled{false};
        // During the scan: the real shared folders, and the folders scanned.
        std::vector<std::string> realShares;
        std::set<std::string> visited;
    };
    // Loads `folders` from UpFolder.txt and copies them into the job.
    std::unique_ptr<RebuildJob> BeginRebuild(CCSVServerFolderList& folders);
    static void RunRebuild(RebuildJob& job);
    // Puts the job's rows in place and returns its counts. A job older than
    // the list in place (a later rebuild finished first) changes nothing.
    std::vector<int> FinishRebuild(RebuildJob& job);

    // Rebuilds the list from the shared folders of `folders` (loaded from
    // UpFolder.txt first) and writes a new list file, all on this thread. The
    // counts of files each folder added are returned in folder order.
    std::vector<int> Rebuild(CCSVServerFolderList& folders);
    void NextListNumber() { m_listNumber = ++m_reservedNumber; }
    // The number of the list file in place (0 before the first).
    int ListNumber() const { return m_listNumber; }

    std::string ListFilePath() const;
    // Size of the current list file, -1 when it does not exist.
    std::int64_t ListFileSize() const;
    // Files passed over by the last rebuild because their names have no
    // CP932 form (they could not be requested back) or hold a line break
    // (which a list row cannot carry).
    int GetSkippedNameCount() const { return m_skippedNames; }

protected:
    void Run(int arg) override; // loading a received list

private:
    // Reads the received list file (null when there is none) and deletes it.
    std::shared_ptr<const Received> LoadReceived();
    // On the engine thread: lets the mailbox's descriptor go, and installs a
    // loaded list and notifies.
    void Install(std::shared_ptr<const Received> list);

    std::string m_programFolder;
    CIniFileData* m_settings = nullptr;
    int m_port = -1;
    int m_listNumber = 0;
    int m_reservedNumber = 0; // the last list number given to a rebuild
    std::string m_loadPath;
    std::string m_peerHost;
    std::function<void()> m_notify;
    std::shared_ptr<const Received> m_received = std::make_shared<const Received>();
    // Runs the notification on the engine thread; open only while a load runs.
    platform::EngineMailbox m_mailbox{platform::EngineMailbox::Start::Closed};
    int m_skippedNames = 0;
    int m_rowLimit = kMaxRows;
};
