#include "platform/WallClock.h"

#include <ctime>

namespace platform {

namespace {
std::atomic<ManualWallClock*> g_manualWall{nullptr};

constexpr int kMinutesPerDay = 24 * 60;

int Pack(WallTime time) {
    return time.weekday * kMinutesPerDay + time.minute;
}
} // namespace

WallTime LocalWallTime() {
    if (ManualWallClock* manual = g_manualWall.load())
        return manual->Now();
    // tzset reads the time zone again (TZ, or /etc/localtime when it
    // changed), so a new zone holds from the next reading.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return {};
    return {local.tm_wday, local.tm_hour * 60 + local.tm_min};
}

ManualWallClock::ManualWallClock(WallTime start) : m_packed(Pack(start)) {
    g_manualWall.store(this);
}

ManualWallClock::~ManualWallClock() {
    ManualWallClock* self = this;
    g_manualWall.compare_exchange_strong(self, nullptr);
}

WallTime ManualWallClock::Now() const {
    const int packed = m_packed.load();
    return {packed / kMinutesPerDay, packed % kMinutesPerDay};
}

void ManualWallClock::Set(WallTime time) {
    m_packed.store(Pack(time));
}

} // namespace platform
