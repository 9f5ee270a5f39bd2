#pragma once
// When the alternative pair of caps holds instead of the usual one: on the
// chosen days of the week, from one minute of the day to another. A window
// whose end is before its start runs across midnight into the next day (so
// 22:00 to 06:00 on Friday holds from Friday 22:00 to Saturday 06:00); one
// whose end equals its start holds for the whole 24 hours from its start.
// A pure decision on a given local time: whoever asks reads the wall time
// anew, so a change of the clock or of the time zone counts at the next ask.

// Which pair of caps holds (the codes the views carry).
enum class CapPair {
    Usual = 0,       // the caps of every day
    Alternative = 1, // the alternative caps, inside the schedule's window
};

struct CapSchedule {
    static constexpr int kMinutesPerDay = 24 * 60;
    static constexpr int kAllDays = 0x7f;

    bool enabled = false;
    int days = kAllDays; // bit 0 Sunday, bit 1 Monday ... bit 6 Saturday
    int from = 0;        // minute of the day the window opens, 0 to 1439
    int to = 0;          // minute of the day it closes (not included)

    // Whether the window holds at `minute` of `weekday` (0 Sunday ... 6
    // Saturday); values out of range are taken modulo a week and a day.
    bool Holds(int weekday, int minute) const;
    CapPair PairAt(int weekday, int minute) const {
        return Holds(weekday, minute) ? CapPair::Alternative : CapPair::Usual;
    }
    // The same schedule with every field in its range (days masked, minutes
    // held to 0..1439).
    CapSchedule Checked() const;
};
