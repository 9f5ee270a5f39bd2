/*
 * Turns folder-change events into debounced rescans, and falls back to timed rescans when watching
 * fails. Changed arms two one-shot timers that both end in Settled, which runs the rescan. The
 * watcher's stop report and the result of Follow's Watch call decide between watching and the
 * periodic timer. Nothing is watched until Follow runs, and Follow applies itself again only when
 * an argument changed.
 */
#include "app/ShareWatch.h"

#include "platform/Timer.h"

ShareWatch::ShareWatch(platform::TimerFactory& timers, std::function<void()> rescan)
    : m_rescan(std::move(rescan)), m_settle(timers.MakeTimer([this] { Settled(); })),
      m_longest(timers.MakeTimer([this] { Settled(); })),
      m_periodic(timers.MakeTimer([this] { m_rescan(); })) {
    m_watcher.onChanged = [this] { Changed(); };
    m_watcher.onStopped = [this](platform::ShareWatcher::State state) {
        FallBack(state == platform::ShareWatcher::State::Unavailable
                     ? ShareWatchState::Unavailable
                     : ShareWatchState::LimitReached);
    };
}

ShareWatch::~ShareWatch() {
    // m_watcher is destroyed after the other members, so its callbacks are cleared first and
    // cannot reach them.
    m_watcher.onChanged = nullptr;
    m_watcher.onStopped = nullptr;
}

void ShareWatch::Follow(bool on, const std::vector<std::string>& folders,
                        const std::vector<std::string>& skip, int rescanMinutes) {
    if (m_followed && on == m_on && folders == m_folders && skip == m_skip &&
        rescanMinutes == m_rescanMinutes)
        return;
    m_followed = true;
    m_on = on;
    m_folders = folders;
    m_skip = skip;
    m_rescanMinutes = rescanMinutes;
    // The periodic timer is stopped each time the settings are applied again; only a fallback
    // starts it again.
    m_periodic->Stop();
    if (!on) {
        m_watcher.Stop();
        m_settle->Stop();
        m_longest->Stop();
        SetState(ShareWatchState::Off);
        return;
    }
    switch (m_watcher.Watch(folders, skip)) {
    case platform::ShareWatcher::State::Watching:
        SetState(ShareWatchState::Watching);
        break;
    case platform::ShareWatcher::State::Unavailable:
        FallBack(ShareWatchState::Unavailable);
        break;
    case platform::ShareWatcher::State::LimitReached:
    case platform::ShareWatcher::State::Stopped:
        FallBack(ShareWatchState::LimitReached);
        break;
    }
}

void ShareWatch::Stop() {
    m_followed = false;
    m_watcher.Stop();
    m_settle->Stop();
    m_longest->Stop();
    m_periodic->Stop();
    SetState(ShareWatchState::Off);
}

bool ShareWatch::Pending() const {
    return m_settle->IsActive();
}

void ShareWatch::FallBack(ShareWatchState state) {
    SetState(state);
    // Minutes become milliseconds on a repeating timer: 5 minutes give 300000 ms.
    m_periodic->Start(static_cast<std::uint32_t>(m_rescanMinutes) * 60000U, true);
}

void ShareWatch::Changed() {
    // Only the first event of a burst starts the longest wait, while each event restarts the
    // settle wait. With events every 1.5 s the settle wait never ends, and the rescan runs 10 s
    // after the first event.
    if (!m_longest->IsActive())
        m_longest->Start(kLongestWaitMs, false);
    m_settle->Start(kSettleMs, false);
}

void ShareWatch::Settled() {
    m_settle->Stop();
    m_longest->Stop();
    m_rescan();
}

void ShareWatch::SetState(ShareWatchState state) {
    if (state == m_state)
        return;
    m_state = state;
    if (onState)
        onState(state);
}
