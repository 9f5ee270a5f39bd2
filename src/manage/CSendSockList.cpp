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
    data->StartSending();
}
