// The descriptors of the process: the limit raised at start, and the hand-off
// of a worker's result that holds its descriptor only while it is expected.
#include "platform/ProcessLimits.h"
#include "platform/EngineMailbox.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

TEST(ProcessDescriptors, IsRaisedToTheHardLimit) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max < 64)
        GTEST_SKIP() << "no finite hard limit to raise to";
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(platform::DescriptorLimit(), 64);
    const long raised = platform::RaiseDescriptorLimit();
    EXPECT_EQ(raised, static_cast<long>(saved.rlim_max));
    EXPECT_EQ(platform::DescriptorLimit(), raised);
    EXPECT_EQ(platform::RaiseDescriptorLimit(), raised) << "raising again changes nothing";
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST(ProcessDescriptors, OpenDescriptorsAreCounted) {
    const int before = platform::CountOpenDescriptors();
    ASSERT_GT(before, 2); // at least the standard streams
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_EQ(platform::CountOpenDescriptors(), before + 2);
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_EQ(platform::CountOpenDescriptors(), before);
}

TEST(EngineMailbox, HoldsADescriptorOnlyWhileOpen) {
    const int idle = platform::CountOpenDescriptors();
    platform::EngineMailbox mailbox(platform::EngineMailbox::Start::Closed);
    EXPECT_FALSE(mailbox.IsOpen());
    EXPECT_EQ(platform::CountOpenDescriptors(), idle);

    // A worker's result runs on this thread; the result closes the mailbox.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(mailbox.Open());
        EXPECT_EQ(platform::CountOpenDescriptors(), idle + 1);
        int ran = 0;
        std::thread::id where;
        std::thread worker([&] {
            mailbox.Post([&] {
                where = std::this_thread::get_id();
                ++ran;
                mailbox.Close();
            });
        });
        worker.join();
        ASSERT_TRUE(WaitUntil([&] { return ran == 1; }));
        EXPECT_EQ(where, std::this_thread::get_id());
        EXPECT_FALSE(mailbox.IsOpen());
        EXPECT_EQ(platform::CountOpenDescriptors(), idle);
    }

    // Work posted while closed waits for the next opening.
    int late = 0;
    mailbox.Post([&] { ++late; });
    PumpEvents(50);
    EXPECT_EQ(late, 0);
    ASSERT_TRUE(mailbox.Open());
    ASSERT_TRUE(WaitUntil([&] { return late == 1; }));
}
