#pragma once
// A millisecond stopwatch on the engine clock, in 32-bit arithmetic that stays
// right across the clock's wrap. The fields are read and written whole, so a
// sending thread may restart it while the engine thread reads it.
#include "platform/Clock.h"

#include <atomic>
#include <cstdint>

class CTimeMmanager {
public:
    CTimeMmanager() {
        Reset();
        ClearTotal();
    }
    virtual ~CTimeMmanager() = default;
    CTimeMmanager(const CTimeMmanager&) = delete;
    CTimeMmanager& operator=(const CTimeMmanager&) = delete;

    std::uint32_t Reset() {
        std::uint32_t now = platform::timeGetTime();
        m_start.store(now);
        return now;
    }
    void ClearTotal() { m_total.store(0); }
    void SetInterval(std::uint32_t ms) { m_interval.store(ms); }
    // Adds the elapsed time to the total and returns it.
    std::uint32_t AddElapsed() {
        std::uint32_t elapsed = Elapsed();
        m_total.fetch_add(elapsed);
        return elapsed;
    }
    std::uint32_t GetTotal() const { return m_total.load(); }
    std::uint32_t Elapsed() const { return platform::timeGetTime() - m_start.load(); }
    // More than the interval has passed (exactly the interval is not over).
    bool IntervalPassed() const { return m_interval.load() < Elapsed(); }

private:
    std::atomic<std::uint32_t> m_start{0};
    std::atomic<std::uint32_t> m_interval{0};
    std::atomic<std::uint32_t> m_total{0};
};
