#pragma once
// The shared folders: the folder list (UpFolder.txt), the counts of the
// last rebuild, and rebuilding the shared list here or with its scan on a
// worker thread.
#include "app/ActionOutcome.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNode;
class ShareWatch;
enum class ShareWatchState;

class CShareActions {
public:
    explicit CShareActions(CNode& node);
    ~CShareActions();
    CShareActions(const CShareActions&) = delete;
    CShareActions& operator=(const CShareActions&) = delete;

    // Each returns the file count of every folder.
    std::vector<int> RebuildShare();
    std::vector<int> AddShareFolder(const std::string& path);
    std::vector<int> RemoveShareFolders(std::vector<std::size_t> indices);
    std::vector<std::string> SharedFolders() const;
    const std::vector<int>& ShareCounts() const { return m_shareCounts; }
    // The folders of the shared list in place, as its rebuild read them, with
    // their counts (ShareCounts).
    const std::vector<std::string>& ShareCountedFolders() const { return m_shareCounted; }
    // Whether `path` may be shared: ControlCharacter when it holds one (such
    // a folder is never kept), else Done.
    static ActionOutcome CheckFolder(const std::string& path);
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

    // Watching the shared folders (ShareWatch): follows the setting
    // (Setting.ini, TOVREL_SHARE_WATCH) and the folder list as they are now;
    // cheap when nothing changed, so it runs at every once-a-second pass.
    // The node's start begins it, its stop ends it; the folder changes
    // above follow it at once while it runs.
    void FollowWatch();
    void StopWatching();
    ShareWatchState WatchState() const;
    // Turns watching on or off, and sets the minutes between scans when the
    // system allows no watches (both stored at once).
    void SetWatching(bool on);
    void SetRescanMinutes(int minutes);
    // The state of watching changed (told once per change).
    void SetWatchEvents(std::function<void(ShareWatchState)> changed);
    // The watch itself (tests look whether a change waits to settle).
    const ShareWatch* Watch() const { return m_watch.get(); }

private:
    void StartShareWorker();
    void ShareWorkerDone();

    class ShareWorker;

    CNode& m_node;
    std::vector<int> m_shareCounts;
    std::vector<std::string> m_shareCounted;
    std::unique_ptr<ShareWorker> m_shareWorker;
    bool m_shareAgain = false;                      // a rebuild follows the running one
    std::vector<std::function<void()>> m_shareDone; // of the running rebuild
    std::vector<std::function<void()>> m_shareNext; // of the one that follows
    std::unique_ptr<ShareWatch> m_watch;
    std::function<void(ShareWatchState)> m_watchChanged;
};
