#include "app/TransferText.h"

#include "net/CBaseSockOpe.h"
#include "net/CReceiveUpFileSock.h"
#include "net/CReceiveUpNodeSock.h"
#include "net/CSendUpFileSock.h"

#include <cstdio>

std::string ConnectionMethodText(const CBaseSockOpe& ope) {
    std::string text;
    const CBaseSock* data = ope.GetDataSock();
    // The up-mode classes; CSendUpNodeSock derives from CSendUpFileSock.
    if (dynamic_cast<const CReceiveUpFileSock*>(data) ||
        dynamic_cast<const CReceiveUpNodeSock*>(data) || dynamic_cast<const CSendUpFileSock*>(data))
        text = ope.GetFallbackReason() != 0 ? "Up (fallback)" : "Up";
    if (const CFileCtrlComSock* ctrl = ope.GetCtrlSock()) {
        text += " +Ctrl";
        if (ctrl->IsOpen())
            text += " +Open";
    }
    return text;
}

std::string TimeLeftText(int seconds) {
    if (seconds == 0)
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%4d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}
