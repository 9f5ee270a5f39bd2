// Caps on the whole node: the file lines of one direction share the cap
// max-min fairly (a line whose own rate is below its share keeps it, the rest
// is split evenly), a line that joins or leaves shares it anew, a changed cap
// holds at once, and list transfers are never capped. The rates the lines
// reach are the benchmark's to measure; here the shares each line is given
// and asks its sender for are checked.
#include "net/CBaseReceiveSock.h"
#include "net/CBaseSendSock.h"
#include "net/CBaseSockOpe.h"
#include "store/CacheFiles.h"
#include "support/SharingNode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <map>
#include <sstream>

namespace {

constexpr std::int64_t kBlock = 1000000;

CBaseReceiveSock& Receiver(CNode& node, std::size_t i) {
    return dynamic_cast<CBaseReceiveSock&>(*node.theFileReceiveList.GetAt(i)->GetDataSock());
}

// The uploads of `node` that are transferring, by the nickname of the node
// they go to: each one's share of the upload cap and the speed its receiver
// asked for.
struct Upload {
    int share;
    int asked;
};
std::multimap<std::string, Upload> Uploads(CNode& node) {
    std::multimap<std::string, Upload> uploads;
    for (std::size_t i = 0; i < node.theFileSendList.GetSize(); ++i) {
        auto* sender = dynamic_cast<CBaseSendSock*>(node.theFileSendList.GetAt(i)->GetDataSock());
        if (sender && sender->GetState() == kStateTransferring)
            uploads.insert(
                {sender->GetPeer().GetNickname(), {sender->GetCapShare(), sender->GetSpeed()}});
    }
    return uploads;
}

std::string Describe(const std::multimap<std::string, Upload>& uploads) {
    std::ostringstream text;
    for (const auto& [node, upload] : uploads)
        text << node << ": share " << upload.share << " asked " << upload.asked << "; ";
    return text.str();
}

// Starts `lines` downloads of `row` on `node`.
void Download(CNode& node, const CStringArrayData& row, int lines) {
    const std::string cache = *CachePathForRow(node.ProgramFolder(), row);
    for (int i = 0; i < lines; ++i)
        node.theFileReceiveList.StartDownload(row, cache);
}

TEST(Caps, AnUploadCapIsSharedMaxMinFairlyAndFollowsLinesAndChanges) {
    SharingNode up;
    up.b->theIniFileData.Server().SetLineSpeed(10000000);
    up.b->theIniFileData.Caps().SetUploadCap(9000000);
    up.b->Hub().ApplySettings();
    // Enough bytes that the lines still run while they are looked at.
    const CStringArrayData row = ListRowFor(*up.b, up.Put("big.bin", TestBytes(60 * kBlock, 1)));
    TestNode greedy{"greedy"};
    greedy.Listen();
    greedy->theIniFileData.Client().SetLineSpeed(10000000);
    TestNode slow{"slow"};
    slow.Listen();
    slow->theIniFileData.Client().SetLineSpeed(1000000); // below any even share
    Download(*greedy, row, 2);
    Download(*slow, row, 1);

    TransferDriver driver;
    // Two greedy lines and a slow one: the slow line keeps its 1000000, the
    // greedy ones split the 8000000 left.
    auto shared = [&](int greedyShare, int slowShare) {
        const auto uploads = Uploads(*up.b);
        if (uploads.size() != 3 || uploads.count("greedy") != 2)
            return false;
        for (const auto& [node, upload] : uploads) {
            if (upload.share != (node == "slow" ? slowShare : greedyShare))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(driver.RunUntil([&] { return shared(4000000, 1000000); }))
        << Describe(Uploads(*up.b));
    for (const auto& [node, upload] : Uploads(*up.b))
        EXPECT_EQ(upload.asked, node == "slow" ? 1000000 : 10000000) << node;

    // The cap lowered while they run: every line below its own rate.
    up.b->theIniFileData.Caps().SetUploadCap(3000000);
    up.b->Hub().ApplySettings();
    EXPECT_TRUE(shared(1000000, 1000000)) << Describe(Uploads(*up.b));

    // The slow line leaves: its share goes to the others at the next tick.
    slow->theFileReceiveList.GetAt(0)->CloseBoth();
    ASSERT_TRUE(driver.RunUntil([&] {
        const auto uploads = Uploads(*up.b);
        return uploads.size() == 2 && uploads.begin()->second.share == 1500000 &&
               uploads.rbegin()->second.share == 1500000;
    })) << Describe(Uploads(*up.b));

    // A line joins: three shares of the cap again, from its first slice.
    Download(*slow, row, 1);
    ASSERT_TRUE(driver.RunUntil([&] { return shared(1000000, 1000000); }))
        << Describe(Uploads(*up.b));

    // No cap: every line its own rate again.
    up.b->theIniFileData.Caps().SetUploadCap(0);
    up.b->Hub().ApplySettings();
    EXPECT_TRUE(shared(0, 0)) << Describe(Uploads(*up.b));
    // The list the others fetched went out uncapped.
    for (std::size_t i = 0; i < up.b->theListSendList.GetSize(); ++i) {
        auto* sender = dynamic_cast<CBaseSendSock*>(up.b->theListSendList.GetAt(i)->GetDataSock());
        if (sender) {
            EXPECT_EQ(sender->GetCapShare(), 0);
        }
    }
}

TEST(Caps, ADownloadCapIsAskedOfTheSendersAndFollowsChanges) {
    SharingNode up;
    const CStringArrayData row = ListRowFor(*up.b, up.Put("big.bin", TestBytes(60 * kBlock, 2)));
    TestNode a{"nodeA"};
    a.Listen();
    a->theIniFileData.Client().SetLineSpeed(10000000);
    a->theIniFileData.Caps().SetDownloadCap(6000000);
    a->Hub().ApplySettings();
    Download(*a, row, 3);

    TransferDriver driver;
    // Each line asks its sender for a third of the cap, and the sender takes it.
    auto asked = [&](int speed) {
        const auto uploads = Uploads(*up.b);
        if (uploads.size() != 3)
            return false;
        for (const auto& entry : uploads) {
            if (entry.second.asked != speed)
                return false;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            if (Receiver(*a, i).AnnouncedSpeed() != speed)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(driver.RunUntil([&] { return asked(2000000); })) << Describe(Uploads(*up.b));

    // A lower cap while the lines run: each asks again (P_CLIENTSPEED).
    a->theIniFileData.Caps().SetDownloadCap(3000000);
    a->Hub().ApplySettings();
    ASSERT_TRUE(driver.RunUntil([&] { return asked(1000000); })) << Describe(Uploads(*up.b));

    // No cap: the lines ask for their own rate.
    a->theIniFileData.Caps().SetDownloadCap(0);
    a->Hub().ApplySettings();
    ASSERT_TRUE(driver.RunUntil([&] { return asked(10000000); })) << Describe(Uploads(*up.b));
}

// Runs the event loop until `done` or `ms` of real time have passed, the
// engine clock moving with real time, so that the rates the lines measure
// on it are the real ones.
bool RunInRealTime(platform::ManualClock& clock, const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    const std::uint32_t start = clock.Now();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
        const auto due = start + static_cast<std::uint32_t>(timer.elapsed());
        if (due > clock.Now())
            clock.Advance(due - clock.Now());
    }
    return true;
}

// Each download line of `node`: the speed it asks its sender for (its share
// of the cap), what it measured, and the sums.
std::string DescribeLines(CNode& node) {
    std::ostringstream text;
    std::int64_t asked = 0;
    std::int64_t measured = 0;
    for (std::size_t i = 0; i < node.theFileReceiveList.GetSize(); ++i) {
        const CBaseReceiveSock& line = Receiver(node, i);
        const std::int64_t rate = static_cast<std::int64_t>(line.GetRate()) * 1000;
        text << line.GetItemName() << ": asks " << line.AnnouncedSpeed() << ", measured " << rate
             << " B/s, held at " << line.GetHeldRate() << "; ";
        asked += line.AnnouncedSpeed();
        measured += rate;
    }
    text << "sum asked " << asked << ", sum measured " << measured << " B/s";
    return text.str();
}

// A download line whose uploader sends below its share of the download cap
// (the uploader's own rate is lower) asks for what it gets, and a fifth more:
// the other lines share the rest. When its uploader speeds up, it asks for
// its even share again. The engine clock runs with real time here, so the
// lines measure real rates; what they ask for is checked, and the failure
// message shows the measured rates and their sum beside it.
TEST(Caps, ADownloadLineItsUploaderHoldsBelowItsShareLeavesTheRestToTheOthers) {
    platform::ManualClock clock;
    SharingNode greedy;
    greedy.b->theIniFileData.Server().SetLineSpeed(10000000);
    SharingNode slow;
    slow.b->theIniFileData.Server().SetLineSpeed(1000000); // half an even share
    const std::string bytes = TestBytes(40 * kBlock, 3);
    const CStringArrayData rows[] = {ListRowFor(*greedy.b, greedy.Put("one.bin", bytes)),
                                     ListRowFor(*greedy.b, greedy.Put("two.bin", bytes)),
                                     ListRowFor(*slow.b, slow.Put("slow.bin", bytes))};
    TestNode a{"nodeA"};
    a.Listen();
    a->theIniFileData.Client().SetLineSpeed(10000000);
    a->theIniFileData.Caps().SetDownloadCap(6000000);
    a->Hub().ApplySettings();
    for (const CStringArrayData& row : rows)
        Download(*a, row, 1);

    // The shares asked for: the slow line below an even share (2000000), the
    // two others above it, all three together the cap.
    auto heldShares = [&] {
        if (a->theFileReceiveList.GetSize() != 3)
            return false;
        const int one = Receiver(*a, 0).AnnouncedSpeed();
        const int two = Receiver(*a, 1).AnnouncedSpeed();
        const int held = Receiver(*a, 2).AnnouncedSpeed();
        return held < 1500000 && one > 2200000 && two > 2200000 && one + two + held == 6000000;
    };
    ASSERT_TRUE(RunInRealTime(clock, heldShares, 20000)) << DescribeLines(*a);
    EXPECT_GT(Receiver(*a, 2).GetHeldRate(), 0) << DescribeLines(*a);
    EXPECT_EQ(Receiver(*a, 0).GetHeldRate(), 0) << DescribeLines(*a);

    // The slow uploader speeds up: the line gets what it asks for, asks for
    // its even share again, and the three share the cap evenly.
    slow.b->theIniFileData.Server().SetLineSpeed(10000000);
    auto evenShares = [&] {
        for (std::size_t i = 0; i < 3; ++i) {
            if (Receiver(*a, i).AnnouncedSpeed() != 2000000)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(RunInRealTime(clock, evenShares, 20000)) << DescribeLines(*a);
}

} // namespace
