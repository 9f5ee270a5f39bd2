#include "app/CChangeReporter.h"

#include "app/CNode.h"

namespace {

using Out = CConsoleOutput;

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

void CChangeReporter::Transfers(const char* kind, CBaseSockOpeList& list, SeenMap& seen) {
    for (CBaseSockOpe* ope : list) {
        CBaseSock* data = ope->GetDataSock();
        if (!data)
            continue;
        const int state = data->GetState();
        const int error = data->GetError();
        auto found = seen.find(data->GetId());
        const bool isNew = found == seen.end();
        const Seen before = isNew ? Seen{kStateDead - 1, 0, true} : found->second;
        seen[data->GetId()] = {state, error, true};
        if (!isNew && before.state == state && before.error == error)
            continue;
        const bool stateChanged = before.state != state;
        std::string what;
        if (state == kStateTransferring && stateChanged)
            what = "started";
        else if (state == kStateComplete && stateChanged)
            what = "completed";
        else if (state == kStateIncomplete && stateChanged)
            what = "incomplete";
        else if (error != 0 && before.error != error)
            what = "failed";
        else if (isNew)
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
    Gone(kind, seen);
}

void CChangeReporter::Nodes(const char* kind, CCtrlMsgSockList& list, SeenMap& seen) {
    for (CCtrlMsgSock* conn : list) {
        const int state = conn->IsOpen() ? 1 : 0;
        const int error = conn->GetError();
        auto found = seen.find(conn->GetId());
        const bool isNew = found == seen.end();
        const bool same = !isNew && found->second.state == state && found->second.error == error;
        seen[conn->GetId()] = {state, error, true};
        if (same || (isNew && !state && !error))
            continue; // unchanged, or a registered node that was never connected
        m_out.Emit(std::string(kind) + (state ? "-open" : "-closed"),
                   {Out::Text("node", conn->GetDisplayName()), Out::Number("error", error),
                    Out::Text("message", conn->GetErrorText()),
                    Out::Number("id", IdNumber(conn->GetId()))});
    }
    Gone(kind, seen);
}

void CChangeReporter::Gone(const char* kind, SeenMap& seen) {
    for (auto it = seen.begin(); it != seen.end();) {
        if (it->second.present) {
            it->second.present = false;
            ++it;
            continue;
        }
        m_out.Emit(std::string(kind) + "-gone", {Out::Number("id", IdNumber(it->first))});
        it = seen.erase(it);
    }
}
