/*
 * Wraps a non-blocking inotify watch on one folder; Drain reads what the kernel has queued so far
 * and adds to two counters for one file name.
 */
#include "support/FolderWatch.h"

#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

FolderWatch::FolderWatch(const std::string& folder) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0)
        m_wd = ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
}

FolderWatch::~FolderWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatch::Drain(const std::string& name) {
    alignas(inotify_event) char buffer[16384];
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        // With IN_NONBLOCK an empty queue makes read fail at once instead of waiting, which is
        // what ends the drain.
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* eventName = buffer + at + static_cast<ssize_t>(sizeof event);
            if (event.len > 0 && name == eventName) {
                if ((event.mask & IN_MOVED_TO) != 0)
                    ++m_renames;
                if ((event.mask & IN_CLOSE_WRITE) != 0)
                    ++m_inPlace;
            }
            // A record is the fixed header followed by len bytes of padded name, so the next one
            // starts that far on.
            at += static_cast<ssize_t>(sizeof event) + static_cast<ssize_t>(event.len);
        }
    }
}
