#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(Clock, ManualClockReplacesTheClockWhileItLives) {
    std::uint32_t real = platform::timeGetTime();
    {
        platform::ManualClock clock(0xFFFFFFFBu);
        EXPECT_EQ(platform::timeGetTime(), 0xFFFFFFFBu);
        clock.Advance(10);
        EXPECT_EQ(platform::timeGetTime(), 5u) << "the count wraps at 32 bits";
    }
    EXPECT_GE(platform::timeGetTime() - real, 0u);
    EXPECT_LT(platform::timeGetTime() - real, 60000u) << "the real clock is back";
}

namespace {

// The wall time with the time zone `tz` (TZ syntax), the zone restored after.
platform::WallTime WallTimeIn(const char* tz) {
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    ::setenv("TZ", tz, 1);
    const platform::WallTime time = platform::LocalWallTime();
    if (before)
        ::setenv("TZ", kept.c_str(), 1);
    else
        ::unsetenv("TZ");
    return time;
}

int MinuteOfWeek(platform::WallTime t) {
    return t.weekday * 1440 + t.minute;
}

} // namespace

TEST(WallClock, ManualWallClockReplacesTheWallTimeWhileItLives) {
    {
        platform::ManualWallClock wall({5, 22 * 60 + 30});
        EXPECT_EQ(platform::LocalWallTime().weekday, 5);
        EXPECT_EQ(platform::LocalWallTime().minute, 22 * 60 + 30);
        wall.Set({6, 0});
        EXPECT_EQ(platform::LocalWallTime().weekday, 6);
        EXPECT_EQ(platform::LocalWallTime().minute, 0);
    }
    const platform::WallTime real = platform::LocalWallTime();
    EXPECT_GE(real.weekday, 0);
    EXPECT_LE(real.weekday, 6);
    EXPECT_GE(real.minute, 0);
    EXPECT_LT(real.minute, 1440);
}

// A change of the time zone shows at the next reading: fourteen hours east
// of UTC the same moment is 840 minutes later in the week.
TEST(WallClock, ATimeZoneChangeShowsAtTheNextReading) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const platform::WallTime utc = WallTimeIn("UTC0");
        const platform::WallTime east = WallTimeIn("EAST-14");
        const platform::WallTime again = WallTimeIn("UTC0");
        if (MinuteOfWeek(utc) != MinuteOfWeek(again))
            continue; // a minute turned between the readings
        EXPECT_EQ(MinuteOfWeek(east), (MinuteOfWeek(utc) + 14 * 60) % (7 * 1440));
        return;
    }
    ADD_FAILURE() << "the minute kept turning";
}
