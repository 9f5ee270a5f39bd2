/*
 * Supplies the engine's 32-bit millisecond clock from CLOCK_MONOTONIC unless a ManualClock is
 * registered, plus a per-thread priority drop and real-time microsecond timing and sleeping.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

namespace {
std::atomic<ManualClock*> g_manual{nullptr};
}

std::uint32_t timeGetTime() {
    if (ManualClock* manual = g_manual.load())
        return manual->Now();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
              static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps only the low 32 bits: a count of 4294967300 ms becomes 4.
    return static_cast<std::uint32_t>(ms);
}

ManualClock::ManualClock(std::uint32_t start) : m_now(start) {
    g_manual.store(this);
}

ManualClock::~ManualClock() {
    ManualClock* self = this;
    // Clears the registration only while it still names this clock, so a clock that another has
    // replaced leaves the newer one in place.
    g_manual.compare_exchange_strong(self, nullptr);
}

} // namespace platform

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
void LowerThreadPriority() {
    // On Linux the nice value is per thread: this touches the caller only.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
}
} // namespace platform

namespace platform {
std::uint64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void SleepMicros(std::uint64_t us) {
    timespec ts{static_cast<time_t>(us / 1000000u), static_cast<long>((us % 1000000u) * 1000u)};
    // An interrupted sleep leaves the remaining time in ts, and the loop sleeps that remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}
} // namespace platform
