#pragma once
// Watches folders and every folder below them through the kernel's inotify,
// and says when something in them changed: a file or folder made, removed,
// renamed in or out, written and closed, or its attributes changed. A folder
// made (or moved in) below a watched one is watched from then on; one moved
// out is no longer. Events are read on the calling thread's Qt event loop;
// when the kernel's queue overflowed, every folder is watched afresh.
//
// The kernel allows each user a number of watches (fs.inotify.max_user_watches).
// When a watch cannot be had for that reason ("no space left on device"),
// the watcher stops altogether (a partly watched tree would miss changes
// silently) and says so once: the caller rescans by the clock instead.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace platform {

class ShareWatcher {
public:
    enum class State {
        Stopped,      // nothing watched
        Watching,     // every folder below the roots is watched
        LimitReached, // the user's watch limit was reached: nothing watched
        Unavailable,  // no inotify instance to be had: nothing watched
    };
    // The kernel setting that bounds the watches of a user.
    static constexpr const char* kWatchLimitSetting = "fs.inotify.max_user_watches";

    ShareWatcher();
    ~ShareWatcher();
    ShareWatcher(const ShareWatcher&) = delete;
    ShareWatcher& operator=(const ShareWatcher&) = delete;

    // Watches each of `roots` (CP932 paths) and every folder below it,
    // symbolic links followed, each folder once, leaving out the folders of
    // `skip` and all below them. The watches of an earlier call end first.
    // A root that does not exist or cannot be read is left out.
    State Watch(const std::vector<std::string>& roots, const std::vector<std::string>& skip);
    // Ends every watch.
    void Stop();
    State GetState() const { return m_state; }
    // The folders watched now.
    std::size_t WatchCount() const { return m_paths.size(); }

    // Something changed below a root: once per batch of events read.
    std::function<void()> onChanged;
    // Watching ended by itself (LimitReached when a new folder's watch could
    // not be had, Unavailable when watching afresh found no instance);
    // onChanged follows, since something changed.
    std::function<void(State)> onStopped;

    // A stand-in for the kernel's limit in tests: from `watches` watches on,
    // adding one fails as the kernel's limit does; negative: the kernel's own.
    static void SetWatchLimit(int watches);

private:
    // Watches m_roots and what lies below them afresh (a new instance).
    State Open();
    // Adds watches for `path` and the folders below it; false when the limit
    // was reached.
    bool AddTree(const std::string& path);
    // Adds the watch of one folder: its descriptor, 0 when the folder is left
    // out (gone, unreadable, skipped, already watched), -1 at the limit.
    int AddOne(const std::string& path);
    void RemoveBelow(const std::string& path);
    void Read();
    void Close();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unordered_map<int, std::string> m_paths; // watch descriptor -> folder (UTF-8)
    std::vector<std::string> m_roots;             // UTF-8, without a trailing "/"
    std::vector<std::string> m_skip;              // the same
    State m_state = State::Stopped;
    bool m_reading = false; // inside Read
};

} // namespace platform
