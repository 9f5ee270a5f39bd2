/*
 * Builds the language-independent texts of a transfer row: its connection method and its time
 * left.
 */
#include "app/TransferText.h"

#include <cstdio>

std::string ConnectionMethodText(const TransferRow& row) {
    std::string text;
    if (row.upRequest)
        text = row.fallback ? "Up (fallback)" : "Up";
    if (row.companion) {
        text += " +Ctrl";
        if (row.companionOpen)
            text += " +Open";
    }
    return text;
}

std::string TimeLeftText(int seconds) {
    if (seconds == 0)
        return {};
    char text[48];
    // 3725 seconds give "   1:02:05"; the hours are padded to four places.
    std::snprintf(text, sizeof text, "%4d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}
