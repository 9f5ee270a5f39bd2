#include "platform/Clock.h"

#include <gtest/gtest.h>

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
