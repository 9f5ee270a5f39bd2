#pragma once
// The operations that receive another node's list (theListReceiveList) or a
// file (theFileReceiveList). A download registered here (state 11) connects
// when the scheduler finds a free line.
#include "net/CBaseSockOpeList.h"
#include "store/CStringArrayData.h"

#include <string>

class CCtrlMsgSockList;
class CNode;

class CReceiveFileSockList : public CBaseSockOpeList {
public:
    explicit CReceiveFileSockList(CNode& node) : m_node(node) {}

    // An up-mode file receiver first takes the place of the waiting receiver
    // with its number (true); anything else follows the data rule (false).
    bool AttachDataSock(CBaseSock* sock) override;
    // A file receiver in state 11 is connected.
    void StartEntry(CBaseSockOpe* ope) override;
    // Down mode: the companion connects (the data connection follows); up
    // mode (no companion): the receiver sends its up request.
    void ConnectEntry(CBaseSockOpe* ope);
    // Registers a download (down mode) of a list row into the cache file
    // `cachePath`: a new operation, or `ope` with both connections anew. It
    // starts when the scheduler finds a line.
    int StartDownload(const CStringArrayData& row, const std::string& cachePath,
                      CBaseSockOpe* ope = nullptr);
    // Registers a download (up-request mode) of a list row into the cache
    // file `cachePath`: when the scheduler finds a line, its request goes
    // over the open control connection of `ctrlList` to the row's host. A
    // new operation, or `ope` with a new receiver and no companion.
    int StartUpRequest(const CStringArrayData& row, const std::string& cachePath,
                       CCtrlMsgSockList* ctrlList, CBaseSockOpe* ope = nullptr);
    // Each download whose direct connection could not be made (1000, 1001)
    // goes on, once, as an up request when the uploader holds an open control
    // connection to this node: the operation keeps its row and cache file,
    // and remembers why (CBaseSockOpe::GetFallbackReason). Returns how many.
    int FallBackToUpRequests();
    // A line that asked to go on on a new pair of connections
    // (CBaseReceiveSock::WantsNewLine) gets them: its operation is registered
    // anew in the same mode (down, or an up request over the open control
    // connection), keeping its row and the line's id, and starts its next
    // run at the next free block.
    void RenewLines() override;
    // Every download queued or transferring tells its uploader the client-side
    // bandwidth now set.
    void AnnounceClientSpeed();

private:
    CNode& m_node;
};
