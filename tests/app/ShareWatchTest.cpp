// The shared list follows its folders: a change is rescanned once it has
// settled (on the node's clock, a manual one here), a burst gives few
// rescans, and where the system allows no watch the node says so once and
// scans by the clock, doing nothing in between.
#include "app/ShareWatch.h"
#include "app/CNodeActions.h"
#include "platform/Clock.h"
#include "platform/ShareWatcher.h"
#include "support/ActionPeer.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The system's own watch limit again when a test ends.
struct LimitGuard {
    explicit LimitGuard(int watches) { platform::ShareWatcher::SetWatchLimit(watches); }
    ~LimitGuard() { platform::ShareWatcher::SetWatchLimit(-1); }
    LimitGuard(const LimitGuard&) = delete;
    LimitGuard& operator=(const LimitGuard&) = delete;
};

int ListNumber(Peer& peer) {
    return peer.node->theSharedFileList.ListNumber();
}

std::string ListFile(Peer& peer) {
    return ReadBytes(peer.node->theSharedFileList.ListFilePath());
}

bool Pending(Peer& peer) {
    const ShareWatch* watch = peer.actions->Shares().Watch();
    return watch && watch->Pending();
}

// Waits until no rescan runs and the list has moved past `number`.
bool RescannedPast(Peer& peer, int number) {
    return WaitUntil(
        [&] { return ListNumber(peer) > number && !peer.actions->Shares().IsRebuildingShare(); });
}

} // namespace

TEST(ShareWatch, AFileAddedRenamedAndRemovedShowsInTheListOnceItSettles) {
    platform::ManualClock clock;
    Peer peer("watcher");
    peer.Share("first.bin", "first");
    ASSERT_EQ(peer.actions->Views().Status().shareWatch, ShareWatchState::Watching);
    const std::string share = peer.Dir() / "share/";
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {"added", [&] { WriteBytes(share + "added.bin", "added"); }, "added.bin", nullptr},
        {"renamed",
         [&] { std::rename((share + "added.bin").c_str(), (share + "renamed.bin").c_str()); },
         "renamed.bin", "added.bin"},
        {"removed", [&] { std::remove((share + "renamed.bin").c_str()); }, "first.bin",
         "renamed.bin"},
        {"added in a new folder",
         [&] {
             MakeDirs(share + "sub");
             WriteBytes(share + "sub/deep.bin", "deep");
         },
         "deep.bin", nullptr},
    };
    for (const Case& c : cases) {
        const int before = ListNumber(peer);
        c.act();
        ASSERT_TRUE(WaitUntil([&] { return Pending(peer); })) << c.what;
        // Not before the change settled...
        clock.Advance(ShareWatch::kSettleMs - 1);
        PumpEvents(50);
        EXPECT_EQ(ListNumber(peer), before) << c.what;
        // ...and at once when it has, well within 5 s.
        clock.Advance(1);
        ASSERT_TRUE(RescannedPast(peer, before)) << c.what;
        const std::string list = ListFile(peer);
        EXPECT_NE(list.find(c.present), std::string::npos) << c.what;
        if (c.absent) {
            EXPECT_EQ(list.find(c.absent), std::string::npos) << c.what;
        }
    }
}

TEST(ShareWatch, ABurstOfAThousandFilesGivesFewRescans) {
    platform::ManualClock clock;
    Peer peer("burst");
    peer.Share("first.bin", "first");
    const int before = ListNumber(peer);
    const std::string share = peer.Dir() / "share/";
    // A thousand files over 5 s, a hundred each half second.
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 100; ++i)
            WriteBytes(share + "f" + std::to_string(batch * 100 + i) + ".bin", "x");
        PumpEvents(20);
        clock.Advance(500);
    }
    // Then 30 s of quiet.
    for (int step = 0; step < 60; ++step) {
        PumpEvents(10);
        clock.Advance(500);
    }
    ASSERT_TRUE(RescannedPast(peer, before));
    const int rescans = ListNumber(peer) - before;
    EXPECT_GE(rescans, 1);
    EXPECT_LE(rescans, 2) << "a burst is rescanned once it settles (or each 10 s at most)";
    EXPECT_NE(ListFile(peer).find("f999.bin"), std::string::npos);
    EXPECT_EQ(peer.node->theSharedFileList.size(), 1002u) << "the header and 1001 files";
}

TEST(ShareWatch, AtTheWatchLimitTheNodeSaysSoOnceAndScansByTheClock) {
    platform::ManualClock clock;
    LimitGuard guard(0);
    Peer peer("limited");
    std::vector<ShareWatchState> told;
    CNodeActions::HostEvents events;
    events.shareWatch = [&](ShareWatchState state) { told.push_back(state); };
    peer.actions->SetHostEvents(std::move(events));
    peer.Share("first.bin", "first");
    ASSERT_EQ(told, std::vector<ShareWatchState>{ShareWatchState::LimitReached});
    const StatusView status = peer.actions->Views().Status();
    EXPECT_EQ(status.shareWatch, ShareWatchState::LimitReached);
    EXPECT_EQ(status.rescanMinutes, 10);
    // Nothing runs while it waits: a change is not heard, and neither the
    // event loop nor the clock short of the interval rescans.
    const int before = ListNumber(peer);
    WriteBytes(peer.Dir() / "share/later.bin", "later");
    PumpEvents(300);
    clock.Advance(10 * 60000 - 1000);
    PumpEvents(50);
    EXPECT_EQ(ListNumber(peer), before);
    EXPECT_FALSE(Pending(peer));
    // The interval passed: one scan finds the change.
    clock.Advance(1000);
    ASSERT_TRUE(RescannedPast(peer, before));
    EXPECT_EQ(ListNumber(peer), before + 1);
    EXPECT_NE(ListFile(peer).find("later.bin"), std::string::npos);
    // The ticks that follow the folders say it no more.
    for (int i = 0; i < 5; ++i)
        clock.Advance(1000);
    EXPECT_EQ(told.size(), 1u);
    // The interval is a setting.
    peer.actions->Shares().SetRescanMinutes(2);
    const int now = ListNumber(peer);
    clock.Advance(2 * 60000);
    ASSERT_TRUE(RescannedPast(peer, now));
    peer.actions->SetHostEvents({});
}

TEST(ShareWatch, TurnedOffNothingIsFollowedAndTheReloadStillWorks) {
    platform::ManualClock clock;
    Peer peer("off");
    peer.Share("first.bin", "first");
    peer.actions->Shares().SetWatching(false);
    EXPECT_EQ(peer.actions->Views().Status().shareWatch, ShareWatchState::Off);
    EXPECT_FALSE(peer.node->theIniFileData.ShareWatch().IsWatching());
    const int before = ListNumber(peer);
    WriteBytes(peer.Dir() / "share/unseen.bin", "unseen");
    PumpEvents(300);
    clock.Advance(60000);
    PumpEvents(50);
    EXPECT_EQ(ListNumber(peer), before);
    // The reload by hand finds it.
    peer.actions->Shares().RebuildShare();
    EXPECT_NE(ListFile(peer).find("unseen.bin"), std::string::npos);
    // Stored: a restart keeps it off; turned on again, changes are followed.
    peer.Shut();
    peer.Boot();
    EXPECT_EQ(peer.actions->Views().Status().shareWatch, ShareWatchState::Off);
    peer.actions->Shares().SetWatching(true);
    EXPECT_EQ(peer.actions->Views().Status().shareWatch, ShareWatchState::Watching);
    const int again = ListNumber(peer);
    WriteBytes(peer.Dir() / "share/seen.bin", "seen");
    ASSERT_TRUE(WaitUntil([&] { return Pending(peer); }));
    clock.Advance(ShareWatch::kSettleMs);
    ASSERT_TRUE(RescannedPast(peer, again));
    EXPECT_NE(ListFile(peer).find("seen.bin"), std::string::npos);
}
