#pragma once
// Timers of the engine, made by a factory the node is given.
//
// A Timer calls its function on the thread that made it, once (single shot)
// or every interval (repeating), from the moment Start was called, until Stop
// or its destruction; no call comes after either. Start on a running timer
// starts it over.
//
// QtTimers makes timers that follow real time (Qt's event loop). ManualTimers
// makes timers that follow the replaceable engine clock: they count only the
// time that ManualClock::Advance moves on, from the moment they were started,
// and Advance runs the ones that fall due on its calling thread (the engine
// thread), in the order of their due times, with the clock standing at each
// one's due time while it runs. So a test moves the clock and the engine's
// one-second and thirty-second work and every held-back message run exactly
// as that much time passing would make them run, with nothing else to call.
// Timers of a ManualTimers factory that exists while no ManualClock does
// simply wait for the next Advance.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Timer {
public:
    virtual ~Timer() = default;
    // Calls the function `ms` from now; with `repeat`, every `ms` after that.
    virtual void Start(std::uint32_t ms, bool repeat) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    // A stopped timer that will call `onTimeout`. The factory must outlive
    // the timers it made.
    virtual std::unique_ptr<Timer> MakeTimer(std::function<void()> onTimeout) = 0;
};

// Real-time timers on the calling thread's Qt event loop.
class QtTimers final : public TimerFactory {
public:
    std::unique_ptr<Timer> MakeTimer(std::function<void()> onTimeout) override;
};

// Timers driven by ManualClock::Advance (see above).
class ManualTimers final : public TimerFactory {
public:
    ManualTimers();
    ~ManualTimers() override;
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    std::unique_ptr<Timer> MakeTimer(std::function<void()> onTimeout) override;
    // Running timers of this factory.
    int CountActive() const;

private:
    friend class ManualClock;
    class ManualTimer;
    std::vector<ManualTimer*> m_timers;
};

} // namespace platform
