/*
 * Keeps one inotify instance whose watch descriptors map to folder paths in m_paths. Watch
 * converts the roots and skipped folders; Open then starts a fresh instance, and AddTree walks
 * each root depth first, adding one watch per folder through AddOne, which applies the skip list
 * and the limit. A QSocketNotifier on the instance calls Read, which keeps m_paths in step with
 * folders made, moved and removed, then reports through onStopped and onChanged. Close ends every
 * watch by closing the descriptor; m_reading lets it run inside Read.
 */
#include "platform/ShareWatcher.h"

#include "platform/FileSystem.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// IN_ONLYDIR makes inotify_add_watch fail for anything that is not a folder, so AddOne reports
// such a path as left out (0).
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR;

std::atomic<int>& WatchLimit() {
    static std::atomic<int> limit{-1};
    return limit;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `path` is `folder` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
    // Compares whole path components: with folder "/a", "/a/b" is below it but "/ab" is not;
    // folder "/" takes in every absolute path.
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

} // namespace

void ShareWatcher::SetWatchLimit(int watches) {
    WatchLimit().store(watches);
}

ShareWatcher::ShareWatcher() = default;

ShareWatcher::~ShareWatcher() {
    Close();
}

ShareWatcher::State ShareWatcher::Watch(const std::vector<std::string>& roots,
                                        const std::vector<std::string>& skip) {
    m_skip.clear();
    for (const std::string& folder : skip) {
        if (std::optional<std::string> native = ToNativePath(folder))
            m_skip.push_back(WithoutTrailingSlash(*native));
    }
    m_roots.clear();
    for (const std::string& root : roots) {
        std::optional<std::string> native = ToNativePath(root);
        if (native && !native->empty())
            m_roots.push_back(WithoutTrailingSlash(*native));
    }
    return Open();
}

ShareWatcher::State ShareWatcher::Open() {
    Close();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        m_state = State::Unavailable;
        return m_state;
    }
    // Set before the walk; the first root that hits the limit closes the whole instance, so no
    // partly watched tree remains.
    m_state = State::Watching;
    for (const std::string& root : m_roots) {
        if (!AddTree(root)) {
            Close();
            m_state = State::LimitReached;
            return m_state;
        }
    }
    // Made only after every root is watched; events queued during the walk are read at its first
    // activation.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Read(); });
    return m_state;
}

void ShareWatcher::Stop() {
    Close();
    m_state = State::Stopped;
}

void ShareWatcher::Close() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // Not deleted inside its own signal.
        if (m_reading)
            m_notifier.release()->deleteLater();
        else
            m_notifier.reset();
    }
    if (m_fd >= 0)
        ::close(m_fd); // ends every watch of the instance
    m_fd = -1;
    m_paths.clear();
}

int ShareWatcher::AddOne(const std::string& path) {
    for (const std::string& skipped : m_skip) {
        if (IsAtOrBelow(path, skipped))
            return 0;
    }
    const int limit = WatchLimit().load();
    // With a limit of 2 and two folders watched, the third call returns -1 without asking the
    // kernel.
    if (limit >= 0 && m_paths.size() >= static_cast<std::size_t>(limit))
        return -1;
    const int wd = ::inotify_add_watch(m_fd, path.c_str(), kFolderEvents);
    // ENOSPC is the kernel's watch limit; any other failure, such as a folder that is gone or not
    // a folder, only leaves that path out.
    if (wd < 0)
        return errno == ENOSPC ? -1 : 0;
    // The same folder reached again (a link, a share inside a share): the
    // kernel hands back its watch, and what lies below is watched already.
    if (!m_paths.emplace(wd, path).second)
        return 0;
    return wd;
}

bool ShareWatcher::AddTree(const std::string& path) {
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        const int wd = AddOne(folder);
        if (wd < 0)
            return false;
        // A folder left out is not listed, so a link back to a folder already watched ends the
        // walk there instead of cycling.
        if (wd == 0)
            continue;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        const std::string prefix = folder == "/" ? folder : folder + "/";
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            const unsigned char type = entry->d_type;
            if (type == DT_DIR) {
                pending.push_back(prefix + name);
            } else if (type == DT_LNK || type == DT_UNKNOWN) {
                // Links and entries of unknown type are checked with stat, which follows links, so
                // a link to a folder is walked as that folder.
                std::string sub = prefix + name;
                if (IsFolder(sub))
                    pending.push_back(std::move(sub));
            }
        }
        ::closedir(dir);
    }
    return true;
}

void ShareWatcher::RemoveBelow(const std::string& path) {
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (IsAtOrBelow(it->second, path)) {
            ::inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

void ShareWatcher::Read() {
    bool changed = false;
    bool limit = false;
    bool overflowed = false;
    // Tells Close to defer deleting the notifier whose signal is running now.
    m_reading = true;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: all read
        std::size_t at = 0;
        const auto size = static_cast<std::size_t>(got);
        while (at + sizeof(inotify_event) <= size) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            // An event is its fixed header plus len bytes of name; one that would run past the
            // bytes read ends this buffer.
            const std::size_t next = at + sizeof(inotify_event) + event.len;
            if (next > size)
                break;
            std::string name;
            // The name is padded with zero bytes up to len, so strnlen gives its true length.
            if (event.len > 0)
                name.assign(buffer + at + sizeof(inotify_event),
                            strnlen(buffer + at + sizeof(inotify_event), event.len));
            at = next;
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: a rescan finds what they said, and the
                // folders are watched anew, those made meanwhile among them.
                changed = true;
                overflowed = true;
                continue;
            }
            auto folder = m_paths.find(event.wd);
            // IN_IGNORED comes when a watch ended (folder deleted, or inotify_rm_watch); only the
            // map entry goes, and it is not a change.
            if ((event.mask & IN_IGNORED) != 0) {
                if (folder != m_paths.end())
                    m_paths.erase(folder);
                continue;
            }
            // Events of a watch already removed by RemoveBelow may still be queued; they are
            // dropped here.
            if (folder == m_paths.end())
                continue;
            changed = true;
            const std::string path = folder->second;
            if ((event.mask & IN_MOVE_SELF) != 0) {
                // Moved away: where it went is not ours to watch. (A folder
                // moved inside the tree is watched anew from its new place.)
                RemoveBelow(path);
                continue;
            }
            if ((event.mask & IN_ISDIR) == 0 || name.empty())
                continue;
            const std::string sub = path == "/" ? path + name : path + "/" + name;
            // A subfolder moved out loses its watch and those below it; one made or moved in is
            // walked as a new tree, until a limit is hit.
            if ((event.mask & IN_MOVED_FROM) != 0)
                RemoveBelow(sub);
            else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && !limit && !AddTree(sub))
                limit = true;
        }
    }
    State ended = State::Watching;
    if (limit) {
        Close();
        ended = State::LimitReached;
    } else if (overflowed) {
        // Open closes the instance and watches every root anew, and may itself end in LimitReached
        // or Unavailable.
        ended = Open();
    }
    m_reading = false;
    // A reopen after an overflow that succeeds stays Watching and calls no onStopped.
    if (ended != State::Watching) {
        m_state = ended;
        if (onStopped)
            onStopped(ended);
    }
    if (changed && onChanged)
        onChanged();
}

} // namespace platform
