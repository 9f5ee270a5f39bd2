#pragma once
// What the pages of the program do, without any widget: registering and
// asking nodes, listening, the transfer commands, browsing and searching
// fetched lists, the four ways of downloading, the shared folders and the
// settings step. The headless node calls these directly; the desktop pages
// call them from their buttons and menus. Questions a page would ask (resume
// or not, which unfinished file to continue) are arguments here.
//
// Each action returns what it came to (ActionOutcome); the text the user
// sees is made from that at the edge (OutcomeText). Registered nodes and
// search keywords are written to their files whenever they change, so a node
// that ends without its close-down work keeps them.
#include "app/ActionOutcome.h"
#include "store/CStringArrayData.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNode;
class CBaseSockOpeList;
class CCtrlMsgSockList;
class CConnectIPData;
class CBaseSockOpe;
class CItemSockInfo;

class CNodeActions {
public:
    // How to treat an unfinished cache file of the same name and size.
    enum class CacheChoice { Ask, Resume, New };

    struct ResumeCandidate {
        std::string path;       // the cache file
        std::string name;       // its file name as shown
        std::int64_t done = -1; // bytes in complete blocks, -1 when unreadable
    };

    struct Settings {
        std::string nickname;
        int port = 100;
        int port0 = 0;
        int uploadLines = 5;
        int uploadSpeed = 5000000;
        std::string folder;
        int downloadLines = 5;
        int downloadSpeed = 5000000;
        // Caps on all downloads and on all uploads, bytes per second, 0: none.
        int downloadCap = 0;
        int uploadCap = 0;
    };

    explicit CNodeActions(CNode& node);
    ~CNodeActions();
    CNodeActions(const CNodeActions&) = delete;
    CNodeActions& operator=(const CNodeActions&) = delete;

    // The start-up work of the pages, in their order: the engine start
    // (settings to the lists, notifications, timers), stale blocks freed,
    // the registered nodes loaded, listening when it was on at the last
    // stop (or `listen`), the shared list rebuilt (unless a rebuild in the
    // background runs already), the search keywords read.
    // ListenFailed when listening was asked for and cannot start.
    [[nodiscard]] ActionOutcome Start(bool listen = false);
    // The close-down work: registered nodes, listen toggle and keywords saved.
    void Stop();

    // Registered nodes.
    [[nodiscard]] ActionOutcome AddNode(const std::string& host, int port,
                                        const std::string& nickname);
    [[nodiscard]] ActionOutcome DeleteNode(std::size_t index);
    [[nodiscard]] ActionOutcome EditNode(std::size_t index, const CConnectIPData& peer);
    // Connect a closed connection, or ask an open one again.
    [[nodiscard]] ActionOutcome RequestLists(CCtrlMsgSockList& list, std::size_t index);

    // Connected nodes.
    [[nodiscard]] ActionOutcome SetListening(bool on);
    bool IsListening() const { return m_listening; }
    [[nodiscard]] ActionOutcome RegisterConnected(std::size_t index);
    void ClearClosedConnections();

    // Transfers.
    [[nodiscard]] ActionOutcome Disconnect(CBaseSockOpeList& list, std::size_t index);
    [[nodiscard]] ActionOutcome ConnectDownload(std::size_t index);
    [[nodiscard]] ActionOutcome RebuildDown(std::size_t index);
    [[nodiscard]] ActionOutcome RebuildUp(std::size_t index);
    [[nodiscard]] ActionOutcome StartUpload(std::size_t index);
    // File pages: finished rows (complete or incomplete) are let go, and
    // their operations leave the list at once.
    void ClearDone(CBaseSockOpeList& list);
    // The down-list page: the rows named and those incomplete are let go, at
    // once as well.
    void ClearDoneLists(const std::vector<std::size_t>& selected);

    // Search.
    static std::string PrepareKeyword(const std::string& typed);
    // A row a search lists. It shares the fetched list it came from, which
    // never changes once loaded, so it stays valid after that list is gone.
    using SearchHit = std::shared_ptr<const CStringArrayData>;
    // Rows of the fetched lists that match a prepared keyword ("$$$host":
    // every row fetched from that host).
    std::vector<SearchHit> ShowMatches(const std::string& keyword) const;
    // The keyword that lists a fetched list's rows (browse).
    std::string BrowseKeyword(std::size_t index) const;
    [[nodiscard]] ActionOutcome DownloadDirect(const CStringArrayData& row, CacheChoice choice);
    [[nodiscard]] ActionOutcome DownloadUpRequest(const CStringArrayData& row, CacheChoice choice);
    // The unfinished downloads whose cache path holds `sizeText`.
    std::vector<ResumeCandidate> ResumeCandidates(const std::string& sizeText) const;
    // Whether DownloadDirect or DownloadUpRequest could start `row` at all
    // (its fields, the port, the control connection), asked before the user
    // is asked which unfinished file to continue; Done when it could.
    ActionOutcome CheckDirect(const CStringArrayData& row) const;
    ActionOutcome CheckUpRequest(const CStringArrayData& row) const;
    // Continue a chosen unfinished cache file.
    [[nodiscard]] ActionOutcome DownloadDirectInto(const CStringArrayData& row,
                                                   const std::string& cachePath);
    [[nodiscard]] ActionOutcome DownloadUpRequestInto(const CStringArrayData& row,
                                                      const std::string& cachePath);
    // The saved searches (KeyWord.txt).
    const std::vector<std::string>& Keywords() const { return m_keywords; }
    // Reads KeyWord.txt again, in place of the keywords held (none when it
    // cannot be read).
    void LoadKeywords();
    // The keywords of the open search tabs, in tab order, written at once.
    void ReplaceKeywords(std::vector<std::string> keywords);
    [[nodiscard]] ActionOutcome AddKeyword(const std::string& keyword);
    [[nodiscard]] ActionOutcome RemoveKeyword(std::size_t index);

    // Shared folders: each returns the file count of every folder.
    std::vector<int> RebuildShare();
    std::vector<int> AddShareFolder(const std::string& path);
    std::vector<int> RemoveShareFolders(std::vector<std::size_t> indices);
    std::vector<std::string> SharedFolders() const;
    const std::vector<int>& ShareCounts() const { return m_shareCounts; }
    // The folders of the shared list in place, as its rebuild read them, with
    // their counts (ShareCounts).
    const std::vector<std::string>& ShareCountedFolders() const { return m_shareCounted; }
    // Changes to the folder list (UpFolder.txt written) without a rebuild.
    void AppendShareFolder(const std::string& path);
    void SetShareFolders(const std::vector<std::string>& paths);
    // The rebuild with its scan on a worker thread, so this thread goes on;
    // `done` runs on this thread once the new list is in place. Asked for
    // while one runs, a rebuild follows when it ends (one for all those
    // asked for meanwhile), so the list in place at the end reflects the
    // latest folders.
    void RebuildShareInBackground(std::function<void()> done = {});
    bool IsRebuildingShare() const;
    // Runs on the worker before each background scan (tests hold a scan
    // there to look at the window meanwhile); empty: nothing.
    static void SetShareScanGate(std::function<void()> gate);

    // Settings: the values shown, and the effects of OK.
    Settings CurrentSettings() const;
    // RestartNeeded when the port changed.
    [[nodiscard]] ActionOutcome ApplySettings(const Settings& values);

    // Status texts: "Port:%d", "DL: %3d / %3dK", "UL: %3d / %3dK".
    std::string PortText() const;
    // "DL: count / rateK", and " (cap N K)" after it while a cap on all
    // downloads is set; the same for uploads.
    std::string DownloadText() const;
    std::string UploadText() const;
    // The figures behind those texts: running transfers and their total rate
    // in kB/s (bytes per millisecond) each way, and the caps in bytes per
    // second (0: none).
    struct TransferTotals {
        int downloads = 0;
        int downloadKBs = 0;
        int downloadCap = 0;
        int uploads = 0;
        int uploadKBs = 0;
        int uploadCap = 0;
    };
    TransferTotals Totals() const;

private:
    // Download `index` when it is a file receiver whose request row has at
    // least `fields` fields (its record copied into `item`), else null.
    CBaseSockOpe* DownloadRequest(std::size_t index, std::size_t fields, CItemSockInfo& item) const;
    ActionOutcome PrepareLocalName(const CStringArrayData& row, CacheChoice choice,
                                   std::string& cachePath) const;
    ActionOutcome StartUpRequest(const CStringArrayData& row, CCtrlMsgSockList* list,
                                 const std::string& cachePath);
    void SaveNodes();
    void SaveKeywords();
    void StartShareWorker();
    void ShareWorkerDone();

    class ShareWorker;

    CNode& m_node;
    bool m_listening = false;
    std::vector<std::string> m_keywords;
    std::vector<int> m_shareCounts;
    std::vector<std::string> m_shareCounted;
    std::unique_ptr<ShareWorker> m_shareWorker;
    bool m_shareAgain = false;                      // a rebuild follows the running one
    std::vector<std::function<void()>> m_shareDone; // of the running rebuild
    std::vector<std::function<void()>> m_shareNext; // of the one that follows
};
