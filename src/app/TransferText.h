#pragma once
// The texts of one transfer as the window's lists and the headless node both
// show them, so the two never differ. Engine strings (CP932; these are ASCII).
#include <string>

class CBaseSockOpe;

// How the transfer is connected: "Up" when it runs in up-request mode (the
// uploader connects to the downloader), then " +Ctrl" when the operation has
// its companion connection and " +Open" when that one is open. One of "",
// "Up", " +Ctrl", " +Ctrl +Open", "Up +Ctrl", "Up +Ctrl +Open".
std::string ConnectionMethodText(const CBaseSockOpe& ope);

// Remaining time as "%4d:%02d:%02d" (hours, minutes, seconds); empty for 0.
std::string TimeLeftText(int seconds);
