#pragma once
// The desktop window's own choices beside the node's settings, kept in
// Setting.ini in a section of their own (TOVREL_DESKTOP), so the node's
// sections read and write as they always have: whether the window raises
// desktop notifications (NOTIFY, on unless 0) and whether its lists take the
// desktop's colours instead of black with green text (DESKTOP_COLORS, off
// unless 1).
#include <string>

struct DesktopSettings {
    bool notify = true;
    bool desktopColours = false;
    bool operator==(const DesktopSettings&) const = default;
};

inline constexpr const char* kDesktopSection = "TOVREL_DESKTOP";

// The stored choices; the defaults for what is not stored.
DesktopSettings ReadDesktopSettings(const std::string& programFolder);
// Stores the choices that differ from what the file says now (a file that
// never had them keeps the defaults unwritten); every other line stays as it
// was. False when the file cannot be written.
bool WriteDesktopSettings(const std::string& programFolder, const DesktopSettings& settings);
