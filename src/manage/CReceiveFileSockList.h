#pragma once
// The operations that receive another node's list (theListReceiveList) or a
// file (theFileReceiveList). A download registered here (state 11) connects
// when the scheduler finds a free line.
#include "manage/CBaseSockOpeList.h"

class CReceiveFileSockList : public CBaseSockOpeList {
public:
    // An up-mode file receiver first takes the place of the waiting receiver
    // with its number (true); anything else follows the data rule (false).
    bool AttachDataSock(CBaseSock* sock) override;
    // A file receiver in state 11 is connected.
    void StartEntry(CBaseSockOpe* ope) override;
    // Down mode: the companion connects (the data connection follows); up
    // mode (no companion): the receiver sends its up request.
    void ConnectEntry(CBaseSockOpe* ope);
    // Every download queued or transferring tells its uploader the client-side
    // bandwidth now set.
    void AnnounceClientSpeed();
};
