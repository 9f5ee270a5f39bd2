/*
 * Checks the two timer sets behind platform::Timer. ManualTimers runs its timers only when a
 * ManualClock is advanced, and QtTimers runs its timers from the Qt event loop. The manual tests
 * pin down ordering by due time, the clock reading each function sees, single-shot versus
 * repeating runs, Stop, restarting, and timers destroyed from inside a running function.
 */
#include "platform/Timer.h"
#include "platform/Clock.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::ManualClock;
using platform::ManualTimers;

TEST(ManualTimers, RunInTheOrderOfTheirDueTimesWithTheClockAtEach) {
    ManualClock clock(0);
    ManualTimers timers;
    std::vector<std::string> runs;
    auto second = timers.MakeTimer([&] { runs.push_back("1s@" + std::to_string(clock.Now())); });
    auto once = timers.MakeTimer([&] { runs.push_back("once@" + std::to_string(clock.Now())); });
    auto never = timers.MakeTimer([&] { runs.push_back("never"); });
    second->Start(1000, true);
    once->Start(2500, false);
    never->Start(500, false);
    never->Stop();
    // Advancing 999 reaches no due time. The next 2001 takes the clock to 3000, stepping it to
    // each due time in turn, so the repeating timer runs at 1000, 2000 and 3000 with the single
    // shot at 2500 between them.
    clock.Advance(999);
    EXPECT_TRUE(runs.empty());
    clock.Advance(2001);
    EXPECT_EQ(runs, (std::vector<std::string>{"1s@1000", "1s@2000", "once@2500", "1s@3000"}));
    EXPECT_EQ(clock.Now(), 3000u);
    EXPECT_TRUE(second->IsActive());
    EXPECT_FALSE(once->IsActive()) << "a single shot runs once";
    EXPECT_FALSE(never->IsActive());
    EXPECT_EQ(timers.CountActive(), 1);
}

TEST(ManualTimers, StartingAgainStartsOverAndSetMovesNoTimer) {
    ManualClock clock(0);
    ManualTimers timers;
    int runs = 0;
    auto timer = timers.MakeTimer([&] { ++runs; });
    timer->Start(1000, false);
    clock.Advance(900);
    // The restart at 900 puts the due point 1000 of advanced time later. The next 900 falls short,
    // Set(100000) adds no elapsed time, and only Advance(100) completes the 1000, giving one run.
    timer->Start(1000, false);
    clock.Advance(900);
    EXPECT_EQ(runs, 0) << "counted from the second start";
    clock.Set(100000);
    EXPECT_EQ(runs, 0);
    clock.Advance(100);
    EXPECT_EQ(runs, 1);
}

// A timer's function may stop, start or destroy timers, its own too.
TEST(ManualTimers, AFunctionMayStopOrDestroyTimers) {
    ManualClock clock(0);
    ManualTimers timers;
    std::vector<std::string> runs;
    std::unique_ptr<platform::Timer> victim, self;
    auto killer = timers.MakeTimer([&] {
        runs.push_back("killer");
        victim.reset(); // due at the same moment, after this one
        self.reset();
    });
    victim = timers.MakeTimer([&] { runs.push_back("victim"); });
    self = timers.MakeTimer([&] {
        runs.push_back("self");
        self.reset();
    });
    killer->Start(100, false);
    victim->Start(100, false);
    self->Start(50, true);
    // At 50 the repeating self timer runs and destroys itself. At 100 killer, started before
    // victim, runs first and destroys victim, so victim never runs. killer is single shot, so
    // nothing stays active.
    clock.Advance(1000);
    EXPECT_EQ(runs, (std::vector<std::string>{"self", "killer"}));
    EXPECT_EQ(timers.CountActive(), 0);
}

// Timers started before the clock was replaced count from their start all
// the same: only the time the manual clock moves on counts.
TEST(ManualTimers, ATimerStartedBeforeTheManualClockCountsFromItsStart) {
    ManualTimers timers;
    int runs = 0;
    auto timer = timers.MakeTimer([&] { ++runs; });
    timer->Start(30000, true);
    ManualClock clock(123456);
    // The timer was started before any ManualClock existed. After the clock appears at 123456,
    // 29999 runs nothing; 60001 more make 90000 of advanced time, so it runs at 30000, 60000 and
    // 90000.
    clock.Advance(29999);
    EXPECT_EQ(runs, 0);
    clock.Advance(60001);
    EXPECT_EQ(runs, 3);
}

TEST(QtTimers, RunFromTheEventLoopUntilStopped) {
    platform::QtTimers timers;
    int once = 0, repeated = 0, stopped = 0;
    auto single = timers.MakeTimer([&] { ++once; });
    auto repeating = timers.MakeTimer([&] { ++repeated; });
    auto idle = timers.MakeTimer([&] { ++stopped; });
    single->Start(1, false);
    repeating->Start(1, true);
    idle->Start(1, false);
    idle->Stop();
    // WaitUntil turns the real event loop until both counts are met. After Stop, PumpEvents(20)
    // gives the loop more turns to show that the repeating timer no longer runs.
    ASSERT_TRUE(WaitUntil([&] { return once == 1 && repeated >= 3; }));
    EXPECT_FALSE(single->IsActive());
    EXPECT_TRUE(repeating->IsActive());
    repeating->Stop();
    int seen = repeated;
    PumpEvents(20);
    EXPECT_EQ(repeated, seen);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(stopped, 0);
}
