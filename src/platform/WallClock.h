#pragma once
// The local wall time: the day of the week and the minute of the day, as
// the system's clock and time zone say now. It is read anew on every call,
// so a change of the clock or of the time zone shows at the next reading.
// Tests replace it with a ManualWallClock.

#include <atomic>

namespace platform {

struct WallTime {
    int weekday = 0; // 0 Sunday, 1 Monday ... 6 Saturday
    int minute = 0;  // minutes since local midnight, 0 to 1439
};

// The local wall time now (or the manual wall clock's).
WallTime LocalWallTime();

// While an object of this class exists, LocalWallTime() returns its time.
// One at a time; it may be read from any thread.
class ManualWallClock {
public:
    explicit ManualWallClock(WallTime start = {});
    ~ManualWallClock();
    ManualWallClock(const ManualWallClock&) = delete;
    ManualWallClock& operator=(const ManualWallClock&) = delete;

    WallTime Now() const;
    void Set(WallTime time);

private:
    // Packed as weekday * 1440 + minute, so a reader sees one whole time.
    std::atomic<int> m_packed;
};

} // namespace platform
