#pragma once
// The control connections of one side (registered or connected nodes).
class CCtrlMsgSockList {
public:
    CCtrlMsgSockList() = default;
    CCtrlMsgSockList(const CCtrlMsgSockList&) = delete;
    CCtrlMsgSockList& operator=(const CCtrlMsgSockList&) = delete;
};
