/*
 * Compares each transfer's data connection and each node connection with what that list's
 * CRowTracker saw on the previous Report, and prints one event per change through CConsoleOutput.
 * Report walks six lists in a fixed order, each with its own tracker, so one id in two lists is
 * followed separately. After each list, once all its rows have gone through See, Gone prints the
 * ids that Sweep returns.
 */
#include "app/CChangeReporter.h"

#include "manage/CNode.h"

namespace {

using Out = CConsoleOutput;

// Ids at or above 2^63 come out as negative numbers, since the bits are kept as they are.
std::int64_t IdNumber(std::uint64_t id) {
    return static_cast<std::int64_t>(id);
}

} // namespace

void CChangeReporter::Report() {
    Transfers("download", m_node.theFileReceiveList, m_downloads);
    Transfers("upload", m_node.theFileSendList, m_uploads);
    Transfers("list-fetch", m_node.theListReceiveList, m_fetched);
    Transfers("list-push", m_node.theListSendList, m_pushed);
    Nodes("node", m_node.theCtrlDownList, m_nodes);
    Nodes("connected-node", m_node.theCtrlUpList, m_connected);
}

void CChangeReporter::Transfers(const char* kind, CBaseSockOpeList& list, CRowTracker& rows) {
    for (CBaseSockOpe* ope : list) {
        CBaseSock* data = ope->GetDataSock();
        if (!data)
            continue;
        const int state = data->GetState();
        const int error = data->GetError();
        const auto change = rows.See(data->GetId(), state, error);
        if (!change)
            continue;
        // A new row always counts as changed in state, but as changed in error only when it
        // already has one. The state checks come first: a row first seen complete with error 5
        // prints "completed", not "failed"; an error going from 3 back to 0 prints nothing.
        const bool stateChanged = change->isNew || change->stateBefore != state;
        const bool errorChanged = change->isNew ? error != 0 : change->errorBefore != error;
        std::string what;
        if (state == kStateTransferring && stateChanged)
            what = "started";
        else if (state == kStateComplete && stateChanged)
            what = "completed";
        else if (state == kStateIncomplete && stateChanged)
            what = "incomplete";
        else if (error != 0 && errorChanged)
            what = "failed";
        else if (change->isNew)
            what = "added";
        if (what.empty())
            continue;
        m_out.Emit(std::string(kind) + "-" + what,
                   {Out::Text("file", data->GetItemName()),
                    Out::Text("peer", data->GetDisplayName()),
                    Out::Number("position", data->GetItemInfo().GetPosition()),
                    Out::Number("size", data->GetItemInfo().GetSize()), Out::Number("error", error),
                    Out::Text("message", data->GetErrorText()),
                    Out::Number("id", IdNumber(data->GetId()))});
    }
    Gone(kind, rows);
}

void CChangeReporter::Nodes(const char* kind, CCtrlMsgSockList& list, CRowTracker& rows) {
    for (CCtrlMsgSock* conn : list) {
        // Only the open flag picks the suffix: if See reports a closed connection whose error went
        // from 0 to 7, "-closed" is printed again, with error 7.
        const int state = conn->IsOpen() ? 1 : 0;
        const int error = conn->GetError();
        const auto change = rows.See(conn->GetId(), state, error);
        if (!change || (change->isNew && !state && !error))
            continue; // unchanged, or a registered node that was never connected
        m_out.Emit(std::string(kind) + (state ? "-open" : "-closed"),
                   {Out::Text("node", conn->GetDisplayName()), Out::Number("error", error),
                    Out::Text("message", conn->GetErrorText()),
                    Out::Number("id", IdNumber(conn->GetId()))});
    }
    Gone(kind, rows);
}

void CChangeReporter::Gone(const char* kind, CRowTracker& rows) {
    for (std::uint64_t id : rows.Sweep())
        m_out.Emit(std::string(kind) + "-gone", {Out::Number("id", IdNumber(id))});
}
