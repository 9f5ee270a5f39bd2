#pragma once
// Sends this node's list file to a node that fetches it ("PRT_LISTDOWN").
#include "net/CSendDownFileSock.h"

class CSendDownNodeSock : public CSendDownFileSock {
public:
    explicit CSendDownNodeSock(CNodeContext& node) : CSendDownFileSock(node, "PRT_LISTDOWN") {}

    // P_SENDINIT: the current list file is the source, whatever the message
    // names (no shared-folder test applies).
    bool OnMessage(const std::string& text) override;
};
