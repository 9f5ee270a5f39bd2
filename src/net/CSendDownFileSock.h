#pragma once
// Sends a file that another node asked for (download mode, "PRT_FILEDOWN"):
// built by the judge from the data connection's opening message.
#include "net/CBaseSendSock.h"

class CSendDownFileSock : public CBaseSendSock {
public:
    explicit CSendDownFileSock(CNodeContext& node, const std::string& protocolName = "PRT_FILEDOWN")
        : CBaseSendSock(node, protocolName) {}

    // P_FILE: connected, answer P_CNT_FILE. P_SENDINIT: the shared-folder
    // test (1005), then the file is opened and queued.
    bool OnMessage(const std::string& text) override;
};
