/*
 * Checks a millisecond interval timer run on a manual clock, including across the 32-bit wrap, and
 * the percent and copy rules of a transfer item record. It also checks the start, wait and end
 * rules of a thread base through a worker that can be held inside its run, and that a small string
 * holder keeps its own copy.
 */
#include "net/CItemSockInfo.h"
#include "platform/CThreadBase.h"
#include "platform/CTimeMmanager.h"
#include "store/CStringChar.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(CTimeMmanager, IntervalIsOverOnlyWhenExceeded) {
    platform::ManualClock clock(5000);
    CTimeMmanager timer;
    timer.SetInterval(1000);
    clock.Advance(1000);
    EXPECT_EQ(timer.Elapsed(), 1000u);
    // At exactly the interval the interval has not passed; one more millisecond (1001) makes it
    // pass.
    EXPECT_FALSE(timer.IntervalPassed());
    clock.Advance(1);
    EXPECT_TRUE(timer.IntervalPassed());
    // AddElapsed adds the current elapsed time to a total without restarting the timer, so two
    // calls each return 1001 and the total is 2002.
    EXPECT_EQ(timer.AddElapsed(), 1001u);
    EXPECT_EQ(timer.AddElapsed(), 1001u);
    EXPECT_EQ(timer.GetTotal(), 2002u);
    timer.Reset();
    EXPECT_EQ(timer.Elapsed(), 0u);
}

TEST(CTimeMmanager, StaysRightAcrossTheClockWrap) {
    // The clock starts 4 below the 32-bit maximum. After 10 ms it reads 5, yet the elapsed time is
    // still 10.
    platform::ManualClock clock(0xFFFFFFFFu - 4);
    CTimeMmanager timer;
    clock.Advance(10);
    EXPECT_EQ(platform::timeGetTime(), 5u);
    EXPECT_EQ(timer.Elapsed(), 10u);
}

TEST(CItemSockInfo, Percent) {
    struct Case {
        std::int64_t position, size;
        int percent;
    } cases[] = {{5, 0, 0}, {1, 3, 33}, {7, 7, 100}, {0, 10, 0}, {4999999999, 10000000000, 49}};
    for (const auto& c : cases) {
        CItemSockInfo item;
        item.SetPosition(c.position);
        item.SetSize(c.size);
        EXPECT_EQ(item.GetPercent(), c.percent) << c.position << "/" << c.size;
    }
}

TEST(CItemSockInfo, CopiesAllFourFields) {
    CItemSockInfo a;
    a.SetRow({"f", "1"});
    a.SetPath("/c/f");
    a.SetPosition(3);
    a.SetSize(9);
    CItemSockInfo b = a;
    EXPECT_EQ(b.GetRow(), a.GetRow());
    EXPECT_EQ(b.GetPath(), "/c/f");
    EXPECT_EQ(b.GetPosition(), 3);
    EXPECT_EQ(b.GetSize(), 9);
}

namespace {

class Worker : public CThreadBase {
public:
    // Ending the thread in the destructor keeps the atomics alive for as long as Run may touch
    // them.
    ~Worker() override { EndThread(); }
    std::atomic<int> runs{0};
    std::atomic<bool> release{true};
    std::atomic<int> lastArg{-1};

protected:
    void Run(int arg) override {
        lastArg = arg;
        // Run spins while release is false, so the test can hold the thread running for as long as
        // it needs.
        while (!release)
            std::this_thread::yield();
        ++runs;
    }
};

} // namespace

TEST(CThreadBase, WaitThreadReleasesAnEndedThreadAndKeepsARunningOne) {
    Worker worker;
    EXPECT_TRUE(worker.WaitThread(0)) << "nothing held";
    worker.release = false;
    ASSERT_TRUE(worker.StartThread(7));
    EXPECT_FALSE(worker.WaitThread(20)) << "still running";
    EXPECT_TRUE(worker.HasThread());
    worker.release = true;
    EXPECT_TRUE(worker.WaitThread(-1));
    EXPECT_FALSE(worker.HasThread());
    EXPECT_EQ(worker.lastArg, 7);

    ASSERT_TRUE(worker.StartThread(1));
    // The second run finishing is seen through runs reaching 2, not through WaitThread.
    while (worker.runs < 2)
        std::this_thread::yield();
    EXPECT_TRUE(worker.WaitThread(0)) << "a thread that has returned is released at once";
}

TEST(CThreadBase, StartingAgainEndsThePreviousRunFirst) {
    Worker worker;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(worker.StartThread(i));
    worker.EndThread();
    EXPECT_EQ(worker.runs, 5);
}

TEST(CStringChar, OwnsACopy) {
    std::string text = "host.example";
    CStringChar copy(text.c_str());
    text[0] = 'X';
    EXPECT_STREQ(copy.Get(), "host.example");
    EXPECT_STREQ(CStringChar(nullptr).Get(), "");
}
