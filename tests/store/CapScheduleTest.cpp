// Which pair of caps holds at a local time: inside and outside the window,
// across midnight, on a day not chosen, and the settings round trip.
#include "store/CapSchedule.h"
#include "store/CIniFileData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSun = 0;
constexpr int kMon = 1;
constexpr int kTue = 2;
constexpr int kFri = 5;
constexpr int kSat = 6;

// Day-mask bit for a weekday numbered 0 for Sunday to 6 for Saturday, so Bit(kFri) is 32.
constexpr int Bit(int day) {
    return 1 << day;
}

// Minutes since midnight: At(9, 0) is 540 and At(22, 30) is 1350.
constexpr int At(int hour, int minute) {
    return hour * 60 + minute;
}

} // namespace

TEST(CapSchedule, TheTableOfTimesGivesThePairThatHolds) {
    // 0x3e sets bits 1 to 5, kMon through kFri.
    const CapSchedule weekdaysNine{true, 0x3e, At(9, 0), At(17, 0)}; // Monday to Friday
    // The end is earlier than the start, so the window runs from Friday 22:00 into Saturday 06:00
    // and belongs to Friday.
    const CapSchedule fridayNight{true, Bit(kFri), At(22, 0), At(6, 0)};
    // Equal ends make the window a whole day long from its start.
    const CapSchedule allSunday{true, Bit(kSun), At(0, 0), At(0, 0)};
    const CapSchedule off{false, CapSchedule::kAllDays, At(0, 0), At(0, 0)};
    // Enabled, but with an empty day mask, so no minute falls inside.
    const CapSchedule noDay{true, 0, At(9, 0), At(17, 0)};
    struct Case {
        const char* name;
        CapSchedule schedule;
        int weekday;
        int minute;
        CapPair pair;
    };
    // A window includes its start minute and excludes its end minute. A window past midnight
    // counts on the next day only until its end. Weekdays wrap, so Tuesday + 7 reads as Tuesday
    // and Sunday follows Saturday.
    const Case cases[] = {
        {"inside", weekdaysNine, kTue, At(12, 0), CapPair::Alternative},
        {"at the start", weekdaysNine, kTue, At(9, 0), CapPair::Alternative},
        {"a minute before the start", weekdaysNine, kTue, At(8, 59), CapPair::Usual},
        {"the last minute", weekdaysNine, kTue, At(16, 59), CapPair::Alternative},
        {"at the end", weekdaysNine, kTue, At(17, 0), CapPair::Usual},
        {"a day not chosen", weekdaysNine, kSat, At(12, 0), CapPair::Usual},
        {"across midnight, before it", fridayNight, kFri, At(23, 30), CapPair::Alternative},
        {"across midnight, after it", fridayNight, kSat, At(1, 0), CapPair::Alternative},
        {"across midnight, at its end", fridayNight, kSat, At(6, 0), CapPair::Usual},
        {"across midnight, the chosen day's morning", fridayNight, kFri, At(1, 0), CapPair::Usual},
        {"across midnight, the evening after", fridayNight, kSat, At(23, 0), CapPair::Usual},
        {"across midnight, the day before", fridayNight, kMon, At(23, 0), CapPair::Usual},
        {"equal ends: the whole day", allSunday, kSun, At(0, 0), CapPair::Alternative},
        {"equal ends: its last minute", allSunday, kSun, At(23, 59), CapPair::Alternative},
        {"equal ends: the next day", allSunday, kMon, At(0, 0), CapPair::Usual},
        {"schedule off", off, kTue, At(12, 0), CapPair::Usual},
        {"no day chosen", noDay, kTue, At(12, 0), CapPair::Usual},
        {"a weekday out of range wraps", weekdaysNine, kTue + 7, At(12, 0), CapPair::Alternative},
        {"Sunday after Saturday's window", CapSchedule{true, Bit(kSat), At(20, 0), At(2, 0)}, kSun,
         At(1, 0), CapPair::Alternative},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.schedule.PairAt(c.weekday, c.minute), c.pair) << c.name;
}

TEST(CapSchedule, FieldsOutOfRangeAreHeldToIt) {
    // The day mask has bits past Saturday, from is below 0 and to is past the last minute of a
    // day; Checked clamps each into range.
    const CapSchedule wild{true, 0x1ff, -5, 5000};
    const CapSchedule checked = wild.Checked();
    EXPECT_EQ(checked.days, CapSchedule::kAllDays);
    EXPECT_EQ(checked.from, 0);
    EXPECT_EQ(checked.to, CapSchedule::kMinutesPerDay - 1);
}

TEST(CapSchedule, TheScheduleAndTheAlternativePairGoRoundTheSettingsFile) {
    TempFolder dir;
    {
        CIniFileData ini(dir.Path());
        // Off by default, every day, and nothing written for it.
        EXPECT_FALSE(ini.Caps().GetSchedule().enabled);
        EXPECT_EQ(ini.Caps().GetSchedule().days, CapSchedule::kAllDays);
        ini.Save();
        // Saving the default schedule writes no schedule section at all.
        EXPECT_EQ(ReadBytes(dir / "Setting.ini").find(CIniCapData::kScheduleSection),
                  std::string::npos);
        // Friday and Saturday from 22:30 to 06:15 are saved as DAYS=32 + 64 = 96, FROM=22 * 60 +
        // 30 = 1350 and TO=6 * 60 + 15 = 375.
        ini.Caps().SetSchedule({true, Bit(kFri) | Bit(kSat), At(22, 30), At(6, 15)});
        ini.Caps().SetAltDownloadCap(125000);
        ini.Caps().SetAltUploadCap(-3); // none
        ini.Save();
    }
    const std::string file = ReadBytes(dir / "Setting.ini");
    // One section holds both the schedule and the alternative caps, each line ending in CR LF; the
    // negative upload cap is saved as 0.
    EXPECT_NE(file.find("[TOVREL_CAP_SCHEDULE]\r\nENABLED=1\r\nDAYS=96\r\nFROM=1350\r\nTO=375\r\n"
                        "DOWNLOAD_CAP=125000\r\nUPLOAD_CAP=0\r\n"),
              std::string::npos)
        << file;
    CIniFileData again(dir.Path());
    const CapSchedule schedule = again.Caps().GetSchedule();
    EXPECT_TRUE(schedule.enabled);
    EXPECT_EQ(schedule.days, Bit(kFri) | Bit(kSat));
    EXPECT_EQ(schedule.from, At(22, 30));
    EXPECT_EQ(schedule.to, At(6, 15));
    EXPECT_EQ(again.Caps().GetAltDownloadCap(), 125000);
    EXPECT_EQ(again.Caps().GetAltUploadCap(), 0);
    // DownloadCapOf picks the cap of a pair. The alternative cap is the one set above; the usual
    // download cap, never set here, reads 0.
    EXPECT_EQ(again.Caps().DownloadCapOf(CapPair::Alternative), 125000);
    EXPECT_EQ(again.Caps().DownloadCapOf(CapPair::Usual), 0);
}
