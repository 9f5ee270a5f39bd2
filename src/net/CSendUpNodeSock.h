#pragma once
// Pushes this node's list file to another node ("PRT_LISTUP"); its source is
// the list file set when it is built.
#include "net/CSendUpFileSock.h"

class CSendUpNodeSock : public CSendUpFileSock {
public:
    explicit CSendUpNodeSock(CNodeContext& node) : CSendUpFileSock(node, "PRT_LISTUP") {}
};
