#pragma once
// Receives a file in up-request mode ("PRT_FILEUP"): this node asks the
// uploader over the control connection between the nodes, and the uploader
// connects here. The waiting receiver is replaced by the one the judge builds
// when the uploader's data connection arrives; that one takes over the
// request.
#include "net/CReceiveDownFileSock.h"

class CCtrlMsgSockList;

class CReceiveUpFileSock : public CReceiveDownFileSock {
public:
    explicit CReceiveUpFileSock(CNodeContext& node) : CReceiveDownFileSock(node, "PRT_FILEUP") {}

    void SetCtrlList(CCtrlMsgSockList* list) { m_ctrlList = list; }
    // Sends the up request over the open control connection to the row's
    // host (state 3); 1006 when there is none or it cannot be sent.
    bool Connect() override;
    bool IsUpFileReceiver() const override { return true; }
    // A request whose uploader has not connected within kStallMs of being
    // sent ends with 1006: the line is free again.
    void Tick() override;
    // An uploader whose transfer ended before its data connection came
    // (its control connection closed without a report) failed to connect in
    // up mode: 1006.
    void Close() override;
    // P_UPINFO: open the cache and ask from the start offset (P_SENDINITUP).
    bool OnMessage(const std::string& text) override;

private:
    CCtrlMsgSockList* m_ctrlList = nullptr;
};
