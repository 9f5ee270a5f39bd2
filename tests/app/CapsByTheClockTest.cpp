// The pair of caps a node holds follows the local wall time: right at the
// start inside a window, on the once-a-second pass when the wall clock moves
// (across midnight, onto a day not chosen, or jumping as a clock or time
// zone change makes it), and the views and the engine's lists agree on it.
#include "app/CNodeActions.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"
#include "support/NodeFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr int kFri = 5;
constexpr int kSat = 6;
constexpr int kSun = 0;

constexpr int At(int hour, int minute) {
    return hour * 60 + minute;
}

constexpr int kUsualDown = 500000;
constexpr int kUsualUp = 200000;
constexpr int kAltDown = 50000;
constexpr int kAltUp = 20000;

// Friday 22:00 to Saturday 06:00, as stored in the node's settings file.
void WriteSchedule(const TempFolder& dir) {
    WriteBytes(dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=clock\r\n"
                                    "[TOVREL_CAPS]\r\nDOWNLOAD_CAP=500000\r\nUPLOAD_CAP=200000\r\n"
                                    "[TOVREL_CAP_SCHEDULE]\r\nENABLED=1\r\nDAYS=32\r\nFROM=1320\r\n"
                                    "TO=360\r\nDOWNLOAD_CAP=50000\r\nUPLOAD_CAP=20000\r\n");
}

} // namespace

TEST(CapsByTheClock, ThePairFollowsTheWallTimeFromTheStartAndAcrossJumps) {
    platform::ManualClock clock;
    // The node starts inside the window: the alternative pair holds at once.
    platform::ManualWallClock wall({kFri, At(23, 0)});
    TempFolder dir;
    WriteSchedule(dir);
    CNode node(dir.Path(), TestServices());
    CNodeActions actions(node);
    node.Hub().Start();

    const auto expect = [&](CapPair pair, const char* when) {
        const StatusView status = actions.Views().Status();
        EXPECT_EQ(status.capPair, pair) << when;
        EXPECT_TRUE(status.capScheduleOn) << when;
        const bool alt = pair == CapPair::Alternative;
        EXPECT_EQ(status.downloadCap, alt ? kAltDown : kUsualDown) << when;
        EXPECT_EQ(status.uploadCap, alt ? kAltUp : kUsualUp) << when;
        EXPECT_EQ(node.theFileReceiveList.GetCap(), alt ? kAltDown : kUsualDown) << when;
        EXPECT_EQ(node.theFileSendList.GetCap(), alt ? kAltUp : kUsualUp) << when;
        const CTransferActions::TransferTotals totals = actions.Transfers().Totals();
        EXPECT_EQ(totals.capPair, pair) << when;
        EXPECT_EQ(totals.downloadCap, alt ? kAltDown : kUsualDown) << when;
    };
    expect(CapPair::Alternative, "start inside the window");

    struct Step {
        const char* name;
        platform::WallTime wall;
        CapPair pair;
    };
    const Step steps[] = {
        {"across midnight", {kSat, At(0, 30)}, CapPair::Alternative},
        {"the window's end", {kSat, At(6, 0)}, CapPair::Usual},
        {"outside, a chosen day", {kFri, At(12, 0)}, CapPair::Usual},
        {"a clock jump into the window", {kFri, At(22, 0)}, CapPair::Alternative},
        {"a day not chosen, same hour", {kSun, At(22, 30)}, CapPair::Usual},
        {"a time zone change back into it", {kSat, At(5, 59)}, CapPair::Alternative},
    };
    for (const Step& step : steps) {
        wall.Set(step.wall);
        // Nothing changes between passes; the next once-a-second pass reads
        // the new wall time.
        clock.Advance(CEngineHub::kTick1Ms);
        expect(step.pair, step.name);
    }
}

TEST(CapsByTheClock, SettingsTheScheduleAppliesAtOnceAndTurningItOffGivesTheUsualPair) {
    platform::ManualClock clock;
    platform::ManualWallClock wall({kSat, At(3, 0)});
    TestNode node;
    CNodeActions actions(*node);
    node->Hub().Start();
    EXPECT_EQ(actions.Views().Status().capPair, CapPair::Usual);
    EXPECT_FALSE(actions.Views().Status().capScheduleOn);

    CSettingsActions::Values values = actions.Settings().CurrentSettings();
    EXPECT_FALSE(values.capSchedule.enabled);
    values.downloadCap = kUsualDown;
    values.altDownloadCap = kAltDown;
    values.altUploadCap = kAltUp;
    values.capSchedule = {true, 1 << kFri, At(22, 0), At(6, 0)};
    EXPECT_EQ(actions.Settings().ApplySettings(values).code, OutcomeCode::Done);
    EXPECT_EQ(actions.Views().Status().capPair, CapPair::Alternative);
    EXPECT_EQ(node->theFileReceiveList.GetCap(), kAltDown);
    EXPECT_EQ(node->theFileSendList.GetCap(), kAltUp);

    const CSettingsActions::Values stored = actions.Settings().CurrentSettings();
    EXPECT_EQ(stored.altDownloadCap, kAltDown);
    EXPECT_EQ(stored.capSchedule.days, 1 << kFri);
    EXPECT_EQ(stored.capSchedule.from, At(22, 0));
    EXPECT_EQ(stored.capSchedule.to, At(6, 0));

    values.capSchedule.enabled = false;
    EXPECT_EQ(actions.Settings().ApplySettings(values).code, OutcomeCode::Done);
    EXPECT_EQ(actions.Views().Status().capPair, CapPair::Usual);
    EXPECT_EQ(node->theFileReceiveList.GetCap(), kUsualDown);
    EXPECT_EQ(node->theFileSendList.GetCap(), 0);
}
