/*
 * Turns the node's transfer and connection lists into change events. Report walks six lists from
 * the views, each paired with its own CRowTracker member, so ids from different lists never mix.
 * For every row, Transfers or Nodes passes the id, a state number and the error code to the
 * tracker's See, names the change (for example "download-started" or "node-open") and emits it
 * through CConsoleOutput. After each list, Gone emits a "KIND-gone" event for every id that the
 * tracker's Sweep returns.
 */
#include "console/CChangeReporter.h"

#include "console/ConsoleWords.h"

namespace {

using Out = CConsoleOutput;

// Out::Number takes a signed 64-bit value, so ids at or above 2^63 come out as negative numbers.
std::int64_t IdNumber(std::uint64_t id) {
    return static_cast<std::int64_t>(id);
}

} // namespace

void CChangeReporter::Report() {
    // The order of these calls is the order in which the events of one Report reach the output.
    Transfers("download", m_views.Transfers(TransferList::Downloads), m_downloads);
    Transfers("upload", m_views.Transfers(TransferList::Uploads), m_uploads);
    Transfers("list-fetch", m_views.Transfers(TransferList::FetchedLists), m_fetched);
    Transfers("list-push", m_views.Transfers(TransferList::PushedLists), m_pushed);
    Nodes("node", m_views.Nodes(NodeList::Registered), m_nodes);
    Nodes("connected-node", m_views.Nodes(NodeList::Connected), m_connected);
}

void CChangeReporter::Transfers(const char* kind, const std::vector<TransferRow>& rows,
                                CRowTracker& tracker) {
    for (const TransferRow& row : rows) {
        const auto state = static_cast<int>(row.state);
        const int error = row.error;
        // An empty result means See found nothing to report for this id, so the row is skipped.
        const auto change = tracker.See(row.id, state, error);
        if (!change)
            continue;
        // A new row counts as a state change even though nothing came before it, so a row first
        // seen already Transferring still prints "started".
        const bool stateChanged = change->isNew || change->stateBefore != state;
        // For a new row, only a nonzero error counts as a change, so a new row without an error
        // cannot print "failed".
        const bool errorChanged = change->isNew ? error != 0 : change->errorBefore != error;
        std::string what;
        // State changes win over errors: a row first seen as Complete with error 5 prints
        // "completed", not "failed", and a new row in any other state with error 0 prints "added".
        if (row.state == TransferState::Transferring && stateChanged)
            what = "started";
        else if (row.state == TransferState::Complete && stateChanged)
            what = "completed";
        else if (row.state == TransferState::Incomplete && stateChanged)
            what = "incomplete";
        else if (error != 0 && errorChanged)
            what = "failed";
        else if (change->isNew)
            what = "added";
        // No name is chosen when the only change is an error going back to 0 in an unchanged
        // state, so nothing is printed for that row.
        if (what.empty())
            continue;
        Out::Fields fields = {
            Out::Text("file", row.file),           Out::Text("peer", row.peer),
            Out::Number("position", row.position), Out::Number("size", row.size),
            Out::Number("error", error),           Out::Text("message", console::MessageText(row)),
            Out::Number("id", IdNumber(row.id))};
        if (!row.errorPath.empty()) // where a full disk is
            fields.push_back(Out::Text("error-path", row.errorPath));
        // The list's kind and the change are joined, for example "list-fetch" and "failed" give
        // "list-fetch-failed".
        m_out.Emit(std::string(kind) + "-" + what, fields);
    }
    // Gone runs after the loop so the tracker has seen every row of this pass before Sweep is
    // asked what went.
    Gone(kind, tracker);
}

void CChangeReporter::Nodes(const char* kind, const std::vector<NodeRow>& rows,
                            CRowTracker& tracker) {
    for (const NodeRow& row : rows) {
        // A node's state is reduced to open (1) or closed (0), so only opening, closing and error
        // changes reach See.
        const int state = row.open ? 1 : 0;
        const int error = row.error;
        const auto change = tracker.See(row.id, state, error);
        if (!change || (change->isNew && !state && !error))
            continue; // unchanged, or a registered node that was never connected
        // The event name comes from the current state only, for example "connected-node-closed"
        // once a connection shuts.
        m_out.Emit(std::string(kind) + (state ? "-open" : "-closed"),
                   {Out::Text("node", row.displayName), Out::Number("error", error),
                    Out::Text("message", console::ErrorText(row.error)),
                    Out::Number("id", IdNumber(row.id))});
    }
    Gone(kind, tracker);
}

void CChangeReporter::Gone(const char* kind, CRowTracker& tracker) {
    // Each id that Sweep returns is printed once with only its number, since its row is no longer
    // in the list.
    for (std::uint64_t id : tracker.Sweep())
        m_out.Emit(std::string(kind) + "-gone", {Out::Number("id", IdNumber(id))});
}
