#pragma once
// The engine's millisecond clock: a 32-bit monotonic count that wraps after
// about 49.7 days. Every time-out and rate of the engine reads it, so tests
// replace it with a ManualClock and advance time instead of sleeping.
#include <atomic>
#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock, low 32 bits (or the manual clock's count).
std::uint32_t timeGetTime();

// While an object of this class exists, timeGetTime() returns its count.
// One at a time; it may be read from any thread. Advance also runs the timers
// of every ManualTimers factory that fall due (see platform/Timer.h), so it is
// called on the engine thread; Set only moves the count.
class ManualClock {
public:
    explicit ManualClock(std::uint32_t start = 1000);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::uint32_t Now() const { return m_now.load(); }
    void Set(std::uint32_t ms) { m_now.store(ms); }
    void Advance(std::uint32_t ms);

private:
    std::atomic<std::uint32_t> m_now;
};

} // namespace platform

namespace platform {
// Lowers the calling thread's scheduling priority below that of the engine
// thread (worker threads: sending loops, list loading).
void LowerThreadPriority();
} // namespace platform

namespace platform {
// Microseconds of the real monotonic clock, for pacing bytes to a bandwidth
// (never the replaceable engine clock: pacing is about real time).
std::uint64_t MonotonicMicros();
// Sleeps the calling thread for `us` microseconds.
void SleepMicros(std::uint64_t us);
} // namespace platform
