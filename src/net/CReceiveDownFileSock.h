#pragma once
// Receives a file in download mode ("PRT_FILEDOWN"): this node connects to
// the uploader.
#include "net/CBaseReceiveSock.h"

class CReceiveDownFileSock : public CBaseReceiveSock {
public:
    explicit CReceiveDownFileSock(CNodeContext& node,
                                  const std::string& protocolName = "PRT_FILEDOWN")
        : CBaseReceiveSock(node, protocolName) {}
};
