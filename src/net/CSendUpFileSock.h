#pragma once
// Pushes a file to a node that asked for it over the control connection
// between the nodes (up-request mode, "PRT_FILEUP"): this node connects out.
#include "net/CBaseSendSock.h"

class CSendUpFileSock : public CBaseSendSock {
public:
    explicit CSendUpFileSock(CNodeContext& node, const std::string& protocolName = "PRT_FILEUP")
        : CBaseSendSock(node, protocolName) {}

    // P_CNT_FILE: tell the path and size (P_UPINFO). P_SENDINITUP: queue.
    bool OnMessage(const std::string& text) override;
};
