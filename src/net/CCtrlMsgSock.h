#pragma once
// The long-lived control connection between two nodes: version check, list
// sizes and ports (which start the list exchange), keep-alive pings, and the
// up requests with which a downloader asks a node to push a file.
#include "net/CConnectIPSock.h"
#include "store/CStringArrayData.h"

class CCtrlMsgSockList;
class CEngineNotify;

class CCtrlMsgSock : public CConnectIPSock {
public:
    // More open connections than this in one list refuse a new one (1010).
    static constexpr int kMaxOpen = 30;
    // A connection that has heard nothing for longer than this is ended (1014).
    static constexpr std::uint32_t kSilenceMs = 120000;

    using CConnectIPSock::CConnectIPSock;

    void SetCtrlNotify(CEngineNotify* target) { m_target = target; }
    void SetOwnerList(CCtrlMsgSockList* list) { m_ownerList = list; }
    CCtrlMsgSockList* GetOwnerList() const { return m_ownerList; }
    // Open: ask (or, to a port-0 peer, answer) the list size again; closed:
    // connect.
    bool Refresh();
    // "PRT_CTRL_REQUP" for the file of `row` (field 3: its path on the peer).
    bool SendUpRequest(const CStringArrayData& row, int operationNumber);
    bool SendPing();
    // "PRT_CTRL_SIZEQUE", or "PRT_CTRL_SIZEANS" when the peer's port is 0.
    bool SendSizeQuery();

    std::string GetItemName() const override { return GetDisplayName(); }
    void Close() override;
    bool OnMessage(const std::string& text) override;

protected:
    void OnConnect(int error) override;

private:
    bool SendSizeRecord(const char* name);

    CCtrlMsgSockList* m_ownerList = nullptr;
    CEngineNotify* m_target = nullptr;
};
