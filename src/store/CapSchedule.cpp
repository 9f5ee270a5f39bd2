#include "store/CapSchedule.h"

#include <algorithm>

namespace {

int Modulo(int value, int range) {
    const int rest = value % range;
    return rest < 0 ? rest + range : rest;
}

} // namespace

bool CapSchedule::Holds(int weekday, int minute) const {
    const CapSchedule s = Checked();
    if (!s.enabled || s.days == 0)
        return false;
    const int day = Modulo(weekday, 7);
    const int now = Modulo(minute, kMinutesPerDay);
    auto chosen = [&s](int d) { return (s.days >> Modulo(d, 7) & 1) != 0; };
    if (s.from < s.to) // inside one day
        return chosen(day) && now >= s.from && now < s.to;
    // Across midnight (or the whole 24 hours when both are equal): the part
    // after the start belongs to today's window, the part before the end to
    // the window that opened yesterday.
    return (chosen(day) && now >= s.from) || (chosen(day - 1) && now < s.to);
}

CapSchedule CapSchedule::Checked() const {
    CapSchedule s = *this;
    s.days &= kAllDays;
    s.from = std::clamp(s.from, 0, kMinutesPerDay - 1);
    s.to = std::clamp(s.to, 0, kMinutesPerDay - 1);
    return s;
}
