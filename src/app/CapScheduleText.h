#pragma once
// The schedule of the alternative caps as short texts that are the same in
// every language, for the line console and the web page: the days as
// "mon,tue,..." (or "all", "none") and the minutes of the day as "HH:MM".
#include "store/CapSchedule.h"

#include <optional>
#include <string>

// "sun,mon,...,sat" in week order for the chosen days; "all" for every day,
// "none" for none.
std::string CapDaysText(int days);
// The days of a text made of "sun" ... "sat" parted by commas, or "all" or
// "none"; nothing when a part is none of those.
std::optional<int> ParseCapDays(const std::string& text);
// "HH:MM", 00:00 to 23:59.
std::string CapClockText(int minute);
// The minute of the day of "H:MM" or "HH:MM"; nothing when out of range.
std::optional<int> ParseCapClock(const std::string& text);
