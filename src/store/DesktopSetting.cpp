/*
 * Keeps the desktop window's two choices in Setting.ini as "1" or "0". Writing first reads the
 * stored values, then sends only the keys that differ in one WriteAll.
 */
#include "store/DesktopSetting.h"

#include "store/CIniCreate.h"

#include <vector>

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
    // The comparison is against the file rather than the defaults, so a choice set back to its
    // default is still written.
    const DesktopSettings stored = ReadDesktopSettings(programFolder);
    // The choices that changed, in one write of the file.
    std::vector<CIniCreate::Entry> entries;
    if (settings.notify != stored.notify)
        entries.push_back({kDesktopSection, kNotifyKey, settings.notify ? "1" : "0"});
    if (settings.desktopColours != stored.desktopColours)
        entries.push_back({kDesktopSection, kColoursKey, settings.desktopColours ? "1" : "0"});
    // An empty batch counts as success, so saving unchanged choices leaves the file untouched.
    return entries.empty() || ini.WriteAll(entries);
}
