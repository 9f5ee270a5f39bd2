#include "store/DesktopSetting.h"

#include "store/CIniCreate.h"

namespace {

constexpr const char* kNotifyKey = "NOTIFY";
constexpr const char* kColoursKey = "DESKTOP_COLORS";

} // namespace

DesktopSettings ReadDesktopSettings(const std::string& programFolder) {
    const CIniCreate ini(programFolder + "Setting.ini");
    DesktopSettings settings;
    // Anything but the other choice's own value is the default.
    settings.notify = ini.GetString(kDesktopSection, kNotifyKey, "1") != "0";
    settings.desktopColours = ini.GetString(kDesktopSection, kColoursKey, "0") == "1";
    return settings;
}

bool WriteDesktopSettings(const std::string& programFolder, const DesktopSettings& settings) {
    CIniCreate ini(programFolder + "Setting.ini");
    const DesktopSettings stored = ReadDesktopSettings(programFolder);
    bool written = true;
    if (settings.notify != stored.notify)
        written = ini.WriteInt(kDesktopSection, kNotifyKey, settings.notify ? 1 : 0) && written;
    if (settings.desktopColours != stored.desktopColours)
        written =
            ini.WriteInt(kDesktopSection, kColoursKey, settings.desktopColours ? 1 : 0) && written;
    return written;
}
