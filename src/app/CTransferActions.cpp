/*
 * Carries out the transfer pages' commands on the node's download and upload lists, each addressed
 * by its row index; an index past the end gives NoSuchEntry. The two download rebuilds first go
 * through DownloadRequest, which checks the row and copies its record, then start again with that
 * record's request row and path. Totals collects the running counts, rates and the caps in force,
 * from which the two status texts are formatted.
 */
#include "app/CTransferActions.h"

#include "app/EngineLists.h"
#include "manage/CNode.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageFields.h"
#include "store/ListRow.h"

#include <cstdio>

namespace {

std::string Format3(const char* label, int count, int rate, int cap) {
    char text[96];
    // The cap arrives in bytes per second and is shown in thousands: 2 downloads at 150 with a cap
    // of 250000 give "DL:   2 / 150K (cap 250K)"; a cap of 0 leaves the part in brackets out.
    if (cap > 0)
        std::snprintf(text, sizeof text, "%s: %3d / %3dK (cap %dK)", label, count, rate,
                      cap / 1000);
    else
        std::snprintf(text, sizeof text, "%s: %3d / %3dK", label, count, rate);
    return text;
}

} // namespace

ActionOutcome CTransferActions::Disconnect(TransferList which, std::size_t index) {
    CBaseSockOpeList& list = EngineList(m_node, which);
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    // A row without a data socket is left alone, yet the answer is still Done.
    if (CBaseSock* data = list.GetAt(index)->GetDataSock())
        data->SetError(kErrUserDisconnect, true);
    return OutcomeCode::Done;
}

ActionOutcome CTransferActions::ConnectDownload(std::size_t index) {
    CReceiveFileSockList& list = m_node.theFileReceiveList;
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    CBaseSockOpe* ope = list.GetAt(index);
    CBaseSock* data = ope->GetDataSock();
    if (!data || !data->IsFileReceiver())
        return OutcomeCode::NoSuchEntry;
    // The state is set before ConnectEntry so the entry is connected from the registered state.
    data->SetState(kStateRegistered);
    list.ConnectEntry(ope);
    return OutcomeCode::Done;
}

CBaseSockOpe* CTransferActions::DownloadRequest(std::size_t index, std::size_t fields,
                                                CItemSockInfo& item) const {
    CReceiveFileSockList& list = m_node.theFileReceiveList;
    if (index >= list.GetSize())
        return nullptr;
    CBaseSockOpe* ope = list.GetAt(index);
    CBaseSock* data = ope->GetDataSock();
    if (!data || !data->IsFileReceiver())
        return nullptr;
    // The record is copied before the field count is checked, so `item` is filled even when a
    // short row makes the answer null.
    item = data->GetItemInfo();
    return item.GetRow().size() < fields ? nullptr : ope;
}

ActionOutcome CTransferActions::RebuildDown(std::size_t index) {
    CItemSockInfo item;
    // A direct rebuild needs at least 5 fields in the request row, an up request 7.
    CBaseSockOpe* ope = DownloadRequest(index, 5, item);
    if (!ope)
        return OutcomeCode::NoSuchEntry;
    const CStringArrayData row = item.GetRow();
    // A port that reads as 0 starts nothing and gives PeerPortZero.
    if (ReadNumber32(listrow::Get(row, listrow::kPort)) == 0)
        return OutcomeCode::PeerPortZero;
    m_node.theFileReceiveList.StartDownload(row, item.GetPath(), ope);
    return OutcomeCode::Queued;
}

ActionOutcome CTransferActions::RebuildUp(std::size_t index) {
    CItemSockInfo item;
    CBaseSockOpe* ope = DownloadRequest(index, 7, item);
    if (!ope)
        return OutcomeCode::NoSuchEntry;
    const CStringArrayData row = item.GetRow();
    // The control connection is looked up by the row's host field; without one nothing is started.
    CCtrlMsgSockList* ctrlList = m_node.Hub().FindControlList(listrow::Get(row, listrow::kHost));
    if (!ctrlList)
        return OutcomeCode::NoControlConnection;
    m_node.theFileReceiveList.StartUpRequest(row, item.GetPath(), ctrlList, ope);
    return OutcomeCode::Queued;
}

ActionOutcome CTransferActions::StartUpload(std::size_t index) {
    if (index >= m_node.theFileSendList.GetSize())
        return OutcomeCode::NoSuchEntry;
    m_node.theFileSendList.StartSend(m_node.theFileSendList.GetAt(index));
    return OutcomeCode::Done;
}

void CTransferActions::ClearDone(TransferList which) {
    CBaseSockOpeList& list = EngineList(m_node, which);
    for (CBaseSockOpe* ope : list) {
        CBaseSock* data = ope->GetDataSock();
        // Only complete or incomplete rows are marked dead; running ones keep their state and
        // stay.
        if (data && (data->GetState() == kStateComplete || data->GetState() == kStateIncomplete))
            data->SetState(kStateDead);
    }
    // Runs after the marking, so the rows just marked leave the list in this same call.
    list.RemoveLetGo();
}

CTransferActions::TransferTotals CTransferActions::Totals() const {
    TransferTotals totals;
    m_node.theFileReceiveList.GetTotals(totals.downloadKBs, totals.downloads);
    m_node.theFileSendList.GetTotals(totals.uploadKBs, totals.uploads);
    totals.capPair = m_node.Hub().CapsInForce();
    // Taken from the stored schedule, whichever pair holds at the moment.
    totals.capScheduleOn = m_node.theIniFileData.Caps().GetSchedule().enabled;
    totals.downloadCap = m_node.theIniFileData.Caps().DownloadCapOf(totals.capPair);
    totals.uploadCap = m_node.theIniFileData.Caps().UploadCapOf(totals.capPair);
    return totals;
}

std::string CTransferActions::DownloadText(const TransferTotals& totals) {
    return Format3("DL", totals.downloads, totals.downloadKBs, totals.downloadCap);
}

std::string CTransferActions::UploadText(const TransferTotals& totals) {
    return Format3("UL", totals.uploads, totals.uploadKBs, totals.uploadCap);
}
