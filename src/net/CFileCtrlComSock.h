#pragma once
// The control connection of a transfer: it carries every message of the
// transfer in both directions and hands those for the data connection on.
#include "net/CBaseCommonOpe.h"
#include "net/CConnectIPSock.h"

class CBaseSock;

class CFileCtrlComSock : public CConnectIPSock, public CBaseCommonOpe {
public:
    // Draws its operation number from the node's counter (the accepting side
    // overwrites it with the number of the opening message).
    CFileCtrlComSock(CNodeContext& node, const std::string& protocolName);

    // Sends protocol name + suffix as a three-field record, number unset.
    bool SendSuffix(const char* suffix);
    CBaseSock* GetDataSock() const;

    bool OnMessage(const std::string& text) override;
    // Stores the code in the data connection too, then acts on it here.
    void SetError(int code, bool tellPeer) override;
    // As its data connection reports it.
    int ReportedCode(int code) const override;
    // While the control connection connects and is connected, the transfer
    // shows "connecting": the data connection goes to state 3.
    void SetState(int state) override;
    // A transfer whose control connection ends (an error, a failed connect,
    // or the peer went) is over: its data connection closes too, or, when it
    // never opened, ends in state 2, so neither side holds a line for it and
    // what was received is finished (kept, or loaded).
    void Close() override;

protected:
    void OnConnect(int error) override;
};
