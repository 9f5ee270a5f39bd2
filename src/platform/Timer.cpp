/*
 * QtTimer hands timing to a QTimer; ManualTimer only records when it falls due. Each ManualTimer
 * adds itself to its factory's m_timers, each factory to g_factories, and the lists and due times
 * change only under g_mutex. ManualClock::Advance repeatedly picks the active timer with the
 * earliest due time across all factories, moves g_elapsed and the clock to it, re-arms or
 * deactivates it, and runs its function with the lock released, until none falls due by the
 * target.
 */
#include "platform/Timer.h"

#include "platform/Clock.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <mutex>

namespace platform {

namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(std::function<void()> onTimeout) {
        // PreciseTimer keeps millisecond accuracy instead of letting Qt coarsen the interval.
        m_timer.setTimerType(Qt::PreciseTimer);
        // The timer itself is the context object, so the connection ends with it and the function
        // runs on its thread.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
    }
    void Start(std::uint32_t ms, bool repeat) override {
        m_timer.setSingleShot(!repeat);
        // QTimer takes an int: 0xFFFFFFFF ms is clamped to 0x7FFFFFFF.
        m_timer.start(static_cast<int>(std::min<std::uint32_t>(ms, 0x7FFFFFFF)));
    }
    void Stop() override { m_timer.stop(); }
    bool IsActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// The manual timeline: milliseconds moved on by ManualClock::Advance since
// the process started, shared by every ManualTimers factory. Guarded by
// g_mutex together with the factories and their timers' due times.
std::mutex g_mutex;
std::vector<ManualTimers*> g_factories;
std::uint64_t g_elapsed = 0;
std::uint64_t g_sequence = 0; // orders timers due at the same moment

} // namespace

std::unique_ptr<Timer> QtTimers::MakeTimer(std::function<void()> onTimeout) {
    return std::make_unique<QtTimer>(std::move(onTimeout));
}

class ManualTimers::ManualTimer final : public Timer {
public:
    ManualTimer(ManualTimers& owner, std::function<void()> onTimeout)
        : m_owner(owner), m_onTimeout(std::move(onTimeout)) {
        std::lock_guard lock(g_mutex);
        m_owner.m_timers.push_back(this);
    }
    // Unregisters under the lock, so Advance never looks at a destroyed timer.
    ~ManualTimer() override {
        std::lock_guard lock(g_mutex);
        auto& timers = m_owner.m_timers;
        timers.erase(std::find(timers.begin(), timers.end(), this));
    }
    ManualTimer(const ManualTimer&) = delete;
    ManualTimer& operator=(const ManualTimer&) = delete;

    void Start(std::uint32_t ms, bool repeat) override {
        std::lock_guard lock(g_mutex);
        m_active = true;
        m_repeat = repeat;
        // A repeating timer moves on by at least 1 ms: Start(0, true) at 100 falls due at 100,
        // 101, 102 rather than forever at 100.
        m_interval = repeat ? std::max<std::uint32_t>(ms, 1) : ms;
        m_due = g_elapsed + ms;
        // Of timers due at the same moment, the one started or re-armed later runs later.
        m_sequence = ++g_sequence;
    }
    void Stop() override {
        std::lock_guard lock(g_mutex);
        m_active = false;
    }
    bool IsActive() const override {
        std::lock_guard lock(g_mutex);
        return m_active;
    }

    ManualTimers& m_owner;
    std::function<void()> m_onTimeout;
    bool m_active = false;
    bool m_repeat = false;
    std::uint32_t m_interval = 0;
    std::uint64_t m_due = 0;
    std::uint64_t m_sequence = 0;
};

ManualTimers::ManualTimers() {
    std::lock_guard lock(g_mutex);
    g_factories.push_back(this);
}

ManualTimers::~ManualTimers() {
    std::lock_guard lock(g_mutex);
    g_factories.erase(std::find(g_factories.begin(), g_factories.end(), this));
}

std::unique_ptr<Timer> ManualTimers::MakeTimer(std::function<void()> onTimeout) {
    return std::make_unique<ManualTimer>(*this, std::move(onTimeout));
}

int ManualTimers::CountActive() const {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(
        std::count_if(m_timers.begin(), m_timers.end(), [](auto* t) { return t->m_active; }));
}

void ManualClock::Advance(std::uint32_t ms) {
    std::unique_lock lock(g_mutex);
    // Timers started by a running function and due by the target run within this same call.
    const std::uint64_t target = g_elapsed + ms;
    for (;;) {
        ManualTimers::ManualTimer* next = nullptr;
        for (ManualTimers* factory : g_factories) {
            for (auto* timer : factory->m_timers) {
                if (timer->m_active && timer->m_due <= target &&
                    (!next || timer->m_due < next->m_due ||
                     (timer->m_due == next->m_due && timer->m_sequence < next->m_sequence)))
                    next = timer;
            }
        }
        if (!next)
            break;
        // The clock moves to each due time before its function runs, and never backwards.
        if (next->m_due > g_elapsed) {
            m_now.fetch_add(static_cast<std::uint32_t>(next->m_due - g_elapsed));
            g_elapsed = next->m_due;
        }
        if (next->m_repeat) {
            // Re-armed from its due time: interval 1000, due at 1000, next falls due at 2000.
            next->m_due = g_elapsed + next->m_interval;
            next->m_sequence = ++g_sequence;
        } else {
            next->m_active = false;
        }
        // The function may stop, start or destroy any timer, this one too:
        // run a copy, without the lock, and look afresh afterwards.
        std::function<void()> onTimeout = next->m_onTimeout;
        lock.unlock();
        onTimeout();
        lock.lock();
    }
    // The rest of the step after the last due timer: Advance(100) with none due moves both by 100.
    if (target > g_elapsed) {
        m_now.fetch_add(static_cast<std::uint32_t>(target - g_elapsed));
        g_elapsed = target;
    }
}

} // namespace platform
