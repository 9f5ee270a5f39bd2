/*
 * Keeps the list of shared folders and rebuilds the shared file list from it, either wholly on the
 * calling thread or with the scan on a ShareWorker thread. A background job goes from BeginRebuild
 * to the worker's RunRebuild, and its end is posted through the mailbox to ShareWorkerDone on the
 * engine thread, which finishes it, records the counts, runs the waiting callbacks and starts one
 * queued follow-up. Folder edits save UpFolder.txt and, once a watch exists, refresh it; the watch
 * itself asks for background rebuilds.
 */
#include "app/CShareActions.h"

#include "app/ShareWatch.h"
#include "manage/CNode.h"
#include "platform/CThreadBase.h"
#include "platform/EngineMailbox.h"
#include "store/CacheFiles.h"

#include <algorithm>

namespace {

// The first field of every row ("" for a row without one), as a rebuild
// counts them.
std::vector<std::string> FolderTexts(const CCSVServerFolderList& folders) {
    std::vector<std::string> texts;
    // An empty row still yields an entry, so the texts line up by index with the folder list and
    // with the counts.
    for (const CStringArrayData& row : folders)
        texts.push_back(row.empty() ? std::string() : row[0]);
    return texts;
}

std::function<void()>& ShareScanGate() {
    // One gate for every CShareActions; each Begin copies whatever is set at that moment.
    static std::function<void()> gate;
    return gate;
}

} // namespace

void CShareActions::SetShareScanGate(std::function<void()> gate) {
    ShareScanGate() = std::move(gate);
}

// The worker thread of a background rebuild of the shared list. It touches
// only its job; the result is handed to the engine thread by the mailbox.
class CShareActions::ShareWorker : public CThreadBase {
public:
    explicit ShareWorker(CShareActions& owner) : m_owner(owner) {}
    // A scan still running when the program closes is cut short.
    ~ShareWorker() override {
        // Setting the job's cancelled flag comes before EndThread, so the join waits for a scan
        // asked to stop rather than one running to its end.
        if (m_job)
            m_job->cancelled = true;
        EndThread();
    }

    bool Begin(std::unique_ptr<CCSVServerFileList::RebuildJob> job) {
        // Waits out any earlier thread before its job is replaced, so no thread still works on the
        // old job.
        EndThread();
        m_job = std::move(job);
        m_gate = ShareScanGate();
        m_running = true;
        // Whichever way the scan runs, its end reaches ShareWorkerDone through the mailbox, so the
        // callbacks always run after Begin has returned.
        if (!StartThread(0)) {
            // No thread to be had: the scan runs here instead.
            CCSVServerFileList::RunRebuild(*m_job);
            m_mailbox.Post([this] { m_owner.ShareWorkerDone(); });
        }
        return true;
    }
    bool Running() const { return m_running; }
    // The finished job, once its result has reached the engine thread.
    std::unique_ptr<CCSVServerFileList::RebuildJob> Take() {
        // Joining first means the worker, which posts as its last step, no longer touches the job
        // being handed over.
        EndThread();
        m_running = false;
        return std::move(m_job);
    }

protected:
    void Run(int) override {
        if (m_gate)
            m_gate();
        CCSVServerFileList::RunRebuild(*m_job);
        m_mailbox.Post([this] { m_owner.ShareWorkerDone(); });
    }

private:
    CShareActions& m_owner;
    std::unique_ptr<CCSVServerFileList::RebuildJob> m_job;
    std::function<void()> m_gate; // copied on this thread, run on the worker
    bool m_running = false;
    platform::EngineMailbox m_mailbox;
};

std::vector<int> CShareActions::RebuildShare() {
    CCSVServerFileList& list = m_node.theSharedFileList;
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    std::unique_ptr<CCSVServerFileList::RebuildJob> job = list.BeginRebuild(folders);
    // The whole scan runs on the calling thread, which waits for it.
    CCSVServerFileList::RunRebuild(*job);
    m_shareCounts = list.FinishRebuild(*job);
    // Taken from the job's folders, the ones this rebuild read, so they match the counts even if
    // the folder list changes later.
    m_shareCounted = FolderTexts(job->folders);
    return m_shareCounts;
}

void CShareActions::RebuildShareInBackground(std::function<void()> done) {
    // Requests made while one runs collapse into a single follow-up: three calls during a scan
    // give one more rebuild, and all three callbacks run after it.
    if (IsRebuildingShare()) {
        m_shareAgain = true;
        if (done)
            m_shareNext.push_back(std::move(done));
        return;
    }
    if (done)
        m_shareDone.push_back(std::move(done));
    StartShareWorker();
}

bool CShareActions::IsRebuildingShare() const {
    return m_shareWorker && m_shareWorker->Running();
}

void CShareActions::StartShareWorker() {
    if (!m_shareWorker)
        m_shareWorker = std::make_unique<ShareWorker>(*this);
    m_shareWorker->Begin(
        m_node.theSharedFileList.BeginRebuild(m_node.theFileSendList.GetFolderList()));
}

void CShareActions::ShareWorkerDone() {
    std::unique_ptr<CCSVServerFileList::RebuildJob> job = m_shareWorker->Take();
    // Only a job with a positive listNumber is finished here.
    if (job && job->listNumber > 0) {
        // A rebuild made on this thread meanwhile is newer; this one then
        // leaves it in place.
        const bool newest = job->listNumber > m_node.theSharedFileList.ListNumber();
        // Finished even when older; its counts are kept only when it was newer than the list in
        // place, e.g. job 7 against list 8 from a rebuild on this thread leaves counts of 8.
        std::vector<int> counts = m_node.theSharedFileList.FinishRebuild(*job);
        if (newest) {
            m_shareCounts = std::move(counts);
            m_shareCounted = FolderTexts(job->folders);
        }
    }
    // The callbacks are moved out before any follow-up starts, and clear gives the moved-from
    // vector a known empty state.
    std::vector<std::function<void()>> done = std::move(m_shareDone);
    m_shareDone.clear();
    if (m_shareAgain) {
        m_shareAgain = false;
        m_shareDone = std::move(m_shareNext);
        m_shareNext.clear();
        // Starting the follow-up before the callbacks run means a callback that asks for another
        // rebuild finds one running and joins the queue after it.
        StartShareWorker();
    }
    for (const std::function<void()>& call : done)
        call();
}

ActionOutcome CShareActions::CheckFolder(const std::string& path) {
    return HasControlCharacter(path) ? OutcomeCode::ControlCharacter : OutcomeCode::Done;
}

void CShareActions::AppendShareFolder(const std::string& path) {
    if (HasControlCharacter(path))
        return; // no such folder is kept (CheckFolder says why)
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    folders.AddFolder(path);
    folders.Save();
    if (m_watch)
        FollowWatch();
}

void CShareActions::SetShareFolders(const std::vector<std::string>& paths) {
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    folders.clear();
    for (const std::string& path : paths) {
        if (!HasControlCharacter(path))
            folders.AddFolder(path);
    }
    folders.Save();
    if (m_watch)
        FollowWatch();
}

std::vector<int> CShareActions::AddShareFolder(const std::string& path) {
    AppendShareFolder(path);
    return RebuildShare();
}

std::vector<int> CShareActions::RemoveShareFolders(std::vector<std::size_t> indices) {
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    // Descending order lets each erase leave the smaller indices still pointing at the same
    // folders; duplicates are dropped so one index cannot remove two folders, e.g. {1,3,1} becomes
    // {3,1}.
    std::sort(indices.rbegin(), indices.rend());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (std::size_t index : indices) {
        // Indices past the end are skipped.
        if (index < folders.size())
            folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
    }
    folders.Save();
    // Only a watch the node's start has created is refreshed, so editing folders never starts
    // watching on its own.
    if (m_watch)
        FollowWatch();
    return RebuildShare();
}

CShareActions::CShareActions(CNode& node) : m_node(node) {}

CShareActions::~CShareActions() = default;

void CShareActions::FollowWatch() {
    if (!m_watch) {
        // Made once and reused; every later call only hands it the current setting and folders,
        // and a watch notice asks for a background rebuild.
        m_watch =
            std::make_unique<ShareWatch>(m_node.Timers(), [this] { RebuildShareInBackground(); });
        m_watch->onState = [this](ShareWatchState state) {
            if (m_watchChanged)
                m_watchChanged(state);
        };
    }
    const ShareWatchSetting& setting = m_node.theIniFileData.ShareWatch();
    // The node's own writes (its list files, the downloads' cache) are no
    // change of the shares, even when a shared folder holds the data folder.
    const std::string& data = m_node.ProgramFolder();
    std::vector<std::string> folders;
    for (const std::string& folder : SharedFolders()) {
        // Empty rows are left out of the watch while SharedFolders still lists them.
        if (!folder.empty())
            folders.push_back(folder);
    }
    m_watch->Follow(setting.IsWatching(), folders, {data + "UpList", CacheFolder(data)},
                    setting.GetRescanMinutes());
}

void CShareActions::StopWatching() {
    // After reset the next FollowWatch builds a new watch from the stored setting.
    if (m_watch)
        m_watch->Stop();
    m_watch.reset();
}

ShareWatchState CShareActions::WatchState() const {
    return m_watch ? m_watch->State() : ShareWatchState::Off;
}

void CShareActions::SetWatching(bool on) {
    ShareWatchSetting& setting = m_node.theIniFileData.ShareWatch();
    setting.SetWatching(on);
    setting.Save();
    if (m_watch)
        FollowWatch();
}

void CShareActions::SetRescanMinutes(int minutes) {
    ShareWatchSetting& setting = m_node.theIniFileData.ShareWatch();
    setting.SetRescanMinutes(minutes);
    setting.Save();
    if (m_watch)
        FollowWatch();
}

void CShareActions::SetWatchEvents(std::function<void(ShareWatchState)> changed) {
    m_watchChanged = std::move(changed);
}

std::vector<std::string> CShareActions::SharedFolders() const {
    return FolderTexts(m_node.theFileSendList.GetFolderList());
}
