#include "manage/CSendSockList.h"

int CSendSockList::CountBusy() const {
    int busy = 0;
    for (CBaseSockOpe* entry : *this) {
        CBaseSock* data = entry->GetDataSock();
        if (data && data->GetState() == kStateTransferring)
            ++busy;
    }
    return busy;
}

void CSendSockList::StartEntry(CBaseSockOpe* ope) {
    CBaseSock* data = ope->GetDataSock();
    if (data && data->GetState() == kStateWaiting)
        StartSend(ope);
}

void CSendSockList::StartSend(CBaseSockOpe* ope) {
    CBaseSock* data = ope->GetDataSock();
    if (!data || !data->IsSender() || data->GetState() != kStateWaiting)
        return;
    data->SetState(kStateTransferring);
    // The stall limit counts from the moment the line is given, not from the
    // queuing: an upload that waited long must not be ended as slow by the
    // next pass before its thread has sent a byte.
    data->GetTimer().Reset();
    // The new line's share of the upload cap (and the others' smaller ones)
    // hold from its first slice.
    ShareCap();
    data->StartSending();
}
