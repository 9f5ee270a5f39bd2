// The watcher of the shared folders on real folders: what it hears, the
// folders it follows as they come and go, and the system's watch limit
// (stood in for through SetWatchLimit).
#include "platform/ShareWatcher.h"
#include "platform/FileSystem.h"
#include "support/EventLoopWait.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using platform::ShareWatcher;

namespace {

// Makes `path` and every folder above it.
void MakeDirs(const std::string& path) {
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        platform::CreateFolder(path.substr(0, at));
        if (at == std::string::npos)
            break;
    }
}

// The system's own limit again when a test ends.
struct LimitGuard {
    explicit LimitGuard(int watches) { ShareWatcher::SetWatchLimit(watches); }
    ~LimitGuard() { ShareWatcher::SetWatchLimit(-1); }
    LimitGuard(const LimitGuard&) = delete;
    LimitGuard& operator=(const LimitGuard&) = delete;
};

// Counts the batches of changes heard.
struct Heard {
    explicit Heard(ShareWatcher& watcher) {
        watcher.onChanged = [this] { ++changes; };
    }
    int changes = 0;
    // Waits for a change after `act`.
    bool After(const std::function<void()>& act) {
        const int before = changes;
        act();
        return WaitUntil([&] { return changes > before; });
    }
};

} // namespace

TEST(ShareWatcher, HearsEveryKindOfChangeBelowItsFolders) {
    TempFolder dir;
    MakeDirs(dir / "share/sub/deep");
    WriteBytes(dir / "share/sub/old.txt", "old");
    ShareWatcher watcher;
    Heard heard(watcher);
    ASSERT_EQ(watcher.Watch({dir / "share"}, {}), ShareWatcher::State::Watching);
    EXPECT_EQ(watcher.WatchCount(), 3u);
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a file made", [&] { WriteBytes(dir / "share/new.txt", "new"); }},
        {"a file written deep down", [&] { WriteBytes(dir / "share/sub/deep/d.txt", "d"); }},
        {"a file renamed",
         [&] {
             std::rename((dir / "share/new.txt").c_str(), (dir / "share/renamed.txt").c_str());
         }},
        {"a file removed", [&] { std::remove((dir / "share/sub/old.txt").c_str()); }},
        {"a folder made", [&] { MakeDirs(dir / "share/later"); }},
        {"a file in the folder made later", [&] { WriteBytes(dir / "share/later/l.txt", "l"); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(heard.After(c.act)) << c.what;
    EXPECT_EQ(watcher.WatchCount(), 4u) << "the folder made later is watched";
}

TEST(ShareWatcher, FollowsFoldersMovedAwayAndLeavesOutSkippedOnes) {
    TempFolder dir;
    MakeDirs(dir / "share/moving");
    MakeDirs(dir / "share/data/UpList");
    MakeDirs(dir / "elsewhere");
    ShareWatcher watcher;
    Heard heard(watcher);
    ASSERT_EQ(watcher.Watch({dir / "share"}, {dir / "share/data/UpList/"}),
              ShareWatcher::State::Watching);
    EXPECT_EQ(watcher.WatchCount(), 3u) << "share, moving and data; not UpList";
    // Writes in a skipped folder are no change.
    WriteBytes(dir / "share/data/UpList/UpFile0001", "0");
    PumpEvents(200);
    EXPECT_EQ(heard.changes, 0);
    // A folder moved out of the share is no longer watched.
    EXPECT_TRUE(heard.After(
        [&] { std::rename((dir / "share/moving").c_str(), (dir / "elsewhere/moved").c_str()); }));
    EXPECT_EQ(watcher.WatchCount(), 2u);
    const int before = heard.changes;
    WriteBytes(dir / "elsewhere/moved/x.txt", "x");
    PumpEvents(200);
    EXPECT_EQ(heard.changes, before) << "what happens where it went is not heard";
    // A root that does not exist is left out; the others are watched.
    EXPECT_EQ(watcher.Watch({dir / "missing", dir / "elsewhere"}, {}),
              ShareWatcher::State::Watching);
    EXPECT_EQ(watcher.WatchCount(), 2u);
    watcher.Stop();
    EXPECT_EQ(watcher.GetState(), ShareWatcher::State::Stopped);
    EXPECT_EQ(watcher.WatchCount(), 0u);
}

TEST(ShareWatcher, AtTheSystemsWatchLimitItStopsAndSaysSo) {
    TempFolder dir;
    for (const char* sub : {"share/a", "share/b", "share/c"})
        MakeDirs(dir / sub);
    struct Case {
        const char* what;
        int limit;
        ShareWatcher::State state;
        std::size_t watches;
    };
    const Case cases[] = {
        {"room for all", 4, ShareWatcher::State::Watching, 4},
        {"one too few", 3, ShareWatcher::State::LimitReached, 0},
        {"none at all", 0, ShareWatcher::State::LimitReached, 0},
    };
    for (const Case& c : cases) {
        LimitGuard guard(c.limit);
        ShareWatcher watcher;
        EXPECT_EQ(watcher.Watch({dir / "share"}, {}), c.state) << c.what;
        EXPECT_EQ(watcher.WatchCount(), c.watches) << c.what;
    }
    // The limit reached by a folder made later: watching ends, told once,
    // and the change itself is still heard.
    LimitGuard guard(4);
    ShareWatcher watcher;
    Heard heard(watcher);
    int stopped = 0;
    watcher.onStopped = [&](ShareWatcher::State state) {
        EXPECT_EQ(state, ShareWatcher::State::LimitReached);
        ++stopped;
    };
    ASSERT_EQ(watcher.Watch({dir / "share"}, {}), ShareWatcher::State::Watching);
    EXPECT_TRUE(heard.After([&] { MakeDirs(dir / "share/d"); }));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(watcher.GetState(), ShareWatcher::State::LimitReached);
    EXPECT_EQ(watcher.WatchCount(), 0u);
    const int before = heard.changes;
    WriteBytes(dir / "share/after.txt", "after");
    PumpEvents(200);
    EXPECT_EQ(heard.changes, before) << "nothing is watched any more";
    EXPECT_EQ(stopped, 1);
}

TEST(ShareWatcher, AfterTheKernelsQueueOverflowedEveryFolderIsWatchedAfresh) {
    TempFolder dir;
    MakeDirs(dir / "share");
    ShareWatcher watcher;
    Heard heard(watcher);
    ASSERT_EQ(watcher.Watch({dir / "share"}, {}), ShareWatcher::State::Watching);
    // More events than the kernel queues (16384 by default) before any is
    // read; a folder made once the queue is full, its own event lost.
    for (int i = 0; i < 9000; ++i) {
        WriteBytes(dir / ("share/f" + std::to_string(i)), "");
        if (i == 8800)
            MakeDirs(dir / "share/late");
    }
    ASSERT_TRUE(WaitUntil([&] { return heard.changes > 0; }));
    PumpEvents(200);
    EXPECT_EQ(watcher.GetState(), ShareWatcher::State::Watching);
    EXPECT_EQ(watcher.WatchCount(), 2u) << "share and late";
    EXPECT_TRUE(heard.After([&] { WriteBytes(dir / "share/late/x.txt", "x"); }));
}
