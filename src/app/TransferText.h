#pragma once
// The texts of a transfer that are the same in every language, made once for
// every front end: its connection method and its time left (ASCII).
#include "app/Views.h"

#include <string>

// How the transfer is connected: "Up" when it runs in up-request mode (the
// uploader connects to the downloader; "Up (fallback)" when the direct
// connection failed first), then " +Ctrl" when the operation has its
// companion connection and " +Open" when that one is open. One of "", "Up",
// " +Ctrl", " +Ctrl +Open", "Up +Ctrl", "Up +Ctrl +Open" (and the same with
// "Up (fallback)").
std::string ConnectionMethodText(const TransferRow& row);

// Remaining time as "%4d:%02d:%02d" (hours, minutes, seconds); empty for 0.
std::string TimeLeftText(int seconds);
