#pragma once
// Rewrites the shared list when the shared folders change: the folders are
// watched (platform::ShareWatcher), and a change starts a rescan once it has
// settled, kSettleMs after the last event and at most kLongestWaitMs after
// the first, so a burst of changes gives one rescan. Where the system allows
// no (more) watches the folders are scanned every few minutes instead, told
// once through onState. The waits run on the node's timers, so they follow
// its clock (a test's manual one).
#include "app/Views.h"
#include "platform/ShareWatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Timer;
class TimerFactory;
} // namespace platform

class ShareWatch {
public:
    static constexpr std::uint32_t kSettleMs = 2000;
    static constexpr std::uint32_t kLongestWaitMs = 10000;

    // `rescan` rebuilds the shared list (a rescan asked for while one runs
    // is its own business).
    ShareWatch(platform::TimerFactory& timers, std::function<void()> rescan);
    ~ShareWatch();
    ShareWatch(const ShareWatch&) = delete;
    ShareWatch& operator=(const ShareWatch&) = delete;

    // Watches `folders` and what lies below them, except `skip` (or nothing
    // when `on` is false), scanning every `rescanMinutes` when the system
    // allows no watches; nothing is done when all are as at the last call.
    void Follow(bool on, const std::vector<std::string>& folders,
                const std::vector<std::string>& skip, int rescanMinutes);
    // Ends watching and every wait.
    void Stop();
    ShareWatchState State() const { return m_state; }
    // A change waits to settle.
    bool Pending() const;
    // The folders watched now.
    std::size_t WatchCount() const { return m_watcher.WatchCount(); }

    // The state changed (once per change).
    std::function<void(ShareWatchState)> onState;

private:
    void Changed();
    void Settled();
    void SetState(ShareWatchState state);
    // Scans by the clock instead, in `state` (LimitReached, Unavailable).
    void FallBack(ShareWatchState state);

    platform::ShareWatcher m_watcher;
    std::function<void()> m_rescan;
    std::unique_ptr<platform::Timer> m_settle;  // kSettleMs after the last change
    std::unique_ptr<platform::Timer> m_longest; // kLongestWaitMs after the first
    std::unique_ptr<platform::Timer> m_periodic;
    ShareWatchState m_state = ShareWatchState::Off;
    bool m_followed = false; // Follow ran since the last Stop
    bool m_on = false;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_skip;
    int m_rescanMinutes = 0;
};
