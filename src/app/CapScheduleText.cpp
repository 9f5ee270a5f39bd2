/*
 * Converts the alternative-cap schedule between its numbers and fixed texts. The days are a mask
 * whose bit n is kDayNames[n], with bit 0 for Sunday, and a time is a minute of the day. Both
 * printers accept any input, and both parsers refuse any text they cannot read in full.
 */
#include "app/CapScheduleText.h"

#include <cstdio>

namespace {

const char* const kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

bool AllDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

std::string CapDaysText(int days) {
    // Bits outside kAllDays are dropped first, so a mask holding every day plus other bits still
    // prints "all".
    days &= CapSchedule::kAllDays;
    if (days == CapSchedule::kAllDays)
        return "all";
    if (days == 0)
        return "none";
    std::string text;
    for (int day = 0; day < 7; ++day) {
        if ((days >> day & 1) == 0)
            continue;
        if (!text.empty())
            text += ',';
        text += kDayNames[day];
    }
    return text;
}

std::optional<int> ParseCapDays(const std::string& text) {
    if (text == "all")
        return CapSchedule::kAllDays;
    if (text == "none")
        return 0;
    int days = 0;
    std::size_t start = 0;
    // The loop runs once more past the last comma, so empty parts, as in "", "mon," or "mon,,tue",
    // reach the check and are refused. A day named twice only sets its bit again, so "mon,mon"
    // gives 2.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string part = text.substr(start, comma - start);
        bool known = false;
        for (int day = 0; day < 7; ++day) {
            if (part == kDayNames[day]) {
                days |= 1 << day;
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
        start = comma + 1;
    }
    return days;
}

std::string CapClockText(int minute) {
    // Out-of-range minutes print as 00:00 rather than fail.
    if (minute < 0 || minute >= CapSchedule::kMinutesPerDay)
        minute = 0;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
    return text;
}

std::optional<int> ParseCapClock(const std::string& text) {
    const std::size_t colon = text.find(':');
    // Allows at most two hour digits and exactly two minute digits: "7:05" and "07:05" pass, while
    // "7:5" and "123:00" fail.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() - colon != 3)
        return std::nullopt;
    const std::string hours = text.substr(0, colon);
    const std::string minutes = text.substr(colon + 1);
    // AllDigits stops signs and spaces, which stoi would take, from passing. For example, "07:05"
    // gives 7 * 60 + 5 = 425.
    if (!AllDigits(hours) || !AllDigits(minutes))
        return std::nullopt;
    const int h = std::stoi(hours);
    const int m = std::stoi(minutes);
    if (h > 23 || m > 59)
        return std::nullopt;
    return h * 60 + m;
}
