#pragma once
// Receives a list that another node pushes ("PRT_LISTUP").
#include "net/CReceiveDownNodeSock.h"

class CReceiveUpNodeSock : public CReceiveDownNodeSock {
public:
    explicit CReceiveUpNodeSock(CNodeContext& node) : CReceiveDownNodeSock(node, "PRT_LISTUP") {}

    // P_UPINFO: the cache path from this connection's peer, the size from the
    // message, then P_SENDINITUP.
    bool OnMessage(const std::string& text) override;
};
