/*
 * Turns the node's views and action outcomes into console events. Each table method emits one
 * event per row, named after the table, and then an "end" event that names the table. The
 * single-shot methods (status, settings, link, hints, wish matches, share watching, nearby and
 * port-mapping changes) emit a single event each. Event names, state codes and numbers are fixed
 * words beside the human text built by the console:: helpers, so a program can read the codes and
 * ignore the words. The port-mapping fields are shared by the status line and the change events
 * through PortMappingFields and AddMappedFields.
 */
#include "console/CHeadlessPrinter.h"

#include "app/CapScheduleText.h"
#include "app/TransferText.h"
#include "console/ConsoleWords.h"
#include "platform/HostAddress.h"
#include "protocol/MessageFields.h"
#include "store/ListRow.h"
#include "store/TextUtil.h"

namespace {

using Out = CConsoleOutput;

// Sizes and positions are size_t, but number fields take int64_t, so every index and count passes
// through here.
std::int64_t Count(std::size_t n) {
    return static_cast<std::int64_t>(n);
}

} // namespace

// Gives one fixed event name per outcome code. A value outside the listed enumerators falls out of
// the switch and is named "message".
const char* CHeadlessPrinter::OutcomeEvent(OutcomeCode code) {
    switch (code) {
    case OutcomeCode::Done:
        return "done";
    case OutcomeCode::Queued:
        return "queued";
    case OutcomeCode::ResumeChoiceNeeded:
        return "resume-choice-needed";
    case OutcomeCode::NodePortZero:
        return "node-port-zero";
    case OutcomeCode::ConnectedPortZero:
        return "connected-port-zero";
    case OutcomeCode::PeerPortZero:
        return "peer-port-zero";
    case OutcomeCode::NoControlConnection:
        return "no-control-connection";
    case OutcomeCode::BadFileName:
        return "bad-file-name";
    case OutcomeCode::ListenFailed:
        return "listen-failed";
    case OutcomeCode::RestartNeeded:
        return "restart-needed";
    case OutcomeCode::NoSuchEntry:
        return "no-such-entry";
    case OutcomeCode::ControlCharacter:
        return "control-character";
    case OutcomeCode::BadLink:
        return "bad-link";
    case OutcomeCode::NotListed:
        return "not-listed";
    case OutcomeCode::NoWishWords:
        return "no-wish-words";
    }
    return "message";
}

// Success prints nothing and returns true; callers use false to skip their follow-up output. In
// JSON mode the event is always named by the code and carries the text. For example, BadLink with
// subject "x" and systemError 0 emits "bad-link" with text and subject, but no system-error. In
// plain mode a non-empty text becomes a "message" event, and the bare code event is emitted only
// when there is no text.
bool CHeadlessPrinter::Outcome(const ActionOutcome& outcome) {
    if (outcome.Succeeded())
        return true;
    const std::string text = console::OutcomeText(outcome);
    if (m_out.IsJson()) {
        // The text, and what it is made of, so that another front end makes
        // its own words: what the outcome is about, and the system's error.
        Out::Fields fields = {Out::Text("text", text)};
        if (!outcome.subject.empty())
            fields.push_back(Out::Text("subject", outcome.subject));
        if (outcome.systemError != 0)
            fields.push_back(Out::Number("system-error", outcome.systemError));
        m_out.Emit(OutcomeEvent(outcome.code), fields);
    } else if (!text.empty())
        m_out.Emit("message", {Out::Text("text", text)});
    else
        m_out.Emit(OutcomeEvent(outcome.code));
    return false;
}

void CHeadlessPrinter::Error(const std::string& utf8) {
    m_out.Emit("error", {Out::Utf8("text", utf8)});
}

// The caller names the table, so one row layout serves several node tables. The index comes from
// the row, not from its place in the vector. The error appears both as text and as a number.
void CHeadlessPrinter::Nodes(const char* table, const std::vector<NodeRow>& rows) {
    for (const NodeRow& row : rows) {
        m_out.Emit(table,
                   {Out::Number("index", Count(row.index)), Out::Text("node", row.displayName),
                    Out::Utf8("connection", row.open ? "open" : "closed"),
                    Out::Text("message", console::ErrorText(row.error)),
                    Out::Number("id", static_cast<std::int64_t>(row.id)),
                    Out::Number("error", row.error)});
    }
    m_out.Emit("end", {Out::Utf8("table", table)});
}

// Transferring is split by direction and line count into uploading, downloading-many or
// downloading. Preparing, and any value outside the switch, yields "preparing".
const char* CHeadlessPrinter::StateCode(const TransferRow& row) {
    switch (row.state) {
    case TransferState::Complete:
        return "complete";
    case TransferState::Incomplete:
        return "incomplete";
    case TransferState::Connecting:
        return "connecting";
    case TransferState::Connected:
        return "connected";
    case TransferState::Waiting:
        return "waiting";
    case TransferState::Transferring:
        if (row.sending)
            return "uploading";
        return row.manyLines ? "downloading-many" : "downloading";
    case TransferState::Registered:
        return "registered";
    case TransferState::Preparing:
        break;
    }
    return "preparing";
}

// "state" is the human wording and "state-code" the fixed word from StateCode. error-path and
// folder are added only when they are non-empty, so rows without them keep the same leading
// fields.
void CHeadlessPrinter::Transfers(const char* table, const std::vector<TransferRow>& rows) {
    for (const TransferRow& row : rows) {
        Out::Fields fields = {Out::Number("index", Count(row.index)),
                              Out::Text("file", row.file),
                              Out::Text("state", console::StateText(row)),
                              Out::Number("position", row.position),
                              Out::Number("size", row.size),
                              Out::Number("percent", row.percent),
                              Out::Number("rate-kbps", row.rateKBs),
                              Out::Number("seconds-left", row.secondsLeft),
                              Out::Text("peer", row.peer),
                              Out::Text("method", ConnectionMethodText(row)),
                              Out::Text("message", console::MessageText(row)),
                              Out::Number("id", static_cast<std::int64_t>(row.id)),
                              Out::Utf8("state-code", StateCode(row)),
                              Out::Number("error", row.error),
                              Out::Number("fallback", row.fallbackReason)};
        if (!row.errorPath.empty()) // where a full disk is
            fields.push_back(Out::Text("error-path", row.errorPath));
        if (!row.folder.empty()) // a file of a folder download: where it goes
            fields.push_back(Out::Text("folder", row.folder));
        m_out.Emit(table, fields);
    }
    m_out.Emit("end", {Out::Utf8("table", table)});
}

// Prints a page of at most count rows starting at offset. Writing the bound as i - offset < count
// avoids computing offset + count, which could overflow. With 25 hits, offset 20 and count 10,
// rows 20 to 24 are printed. With an offset past the end no rows are printed, but the end event
// still gives the total in hits. The index is the row's position in the whole result list.
void CHeadlessPrinter::Results(const std::vector<CSearchActions::SearchHit>& results,
                               std::size_t offset, std::size_t count) {
    using namespace listrow;
    for (std::size_t i = offset; i < results.size() && i - offset < count; ++i) {
        const CStringArrayData& row = *results[i];
        // The size column is stored as text and parsed here. The node is shown as the nickname
        // followed by the host and port joined by JoinHostPort inside "( … )".
        m_out.Emit(
            "result",
            {Out::Number("index", Count(i)), Out::Text("file", Get(row, kName)),
             Out::Number("size", ParseInt64(Get(row, kSize))), Out::Text("path", Get(row, kPath)),
             Out::Text("node",
                       Get(row, kNickname) + " ( " +
                           platform::JoinHostPort(Get(row, kHost), ReadNumber32(Get(row, kPort))) +
                           " )")});
    }
    m_out.Emit("end", {Out::Utf8("table", "result"), Out::Number("hits", Count(results.size()))});
}

// The index is the position in the vector. complete is 1 or 0 from the row's Complete().
void CHeadlessPrinter::FolderDownloads(const std::vector<FolderDownloadRow>& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i)
        m_out.Emit("folder-download",
                   {Out::Number("index", Count(i)), Out::Text("folder", folders[i].folder),
                    Out::Number("files", folders[i].files),
                    Out::Number("complete-files", folders[i].completeFiles),
                    Out::Number("complete", folders[i].Complete() ? 1 : 0)});
    m_out.Emit("end", {Out::Utf8("table", "folder-download")});
}

// The status view's counts and caps are packed into TransferTotals so that the same download and
// upload wording as the transfer actions is reused.
void CHeadlessPrinter::Status(const StatusView& status, const std::string& portText) {
    const CTransferActions::TransferTotals totals{status.downloads,   status.downloadKBs,
                                                  status.downloadCap, status.uploads,
                                                  status.uploadKBs,   status.uploadCap};
    Out::Fields fields = {
        Out::Text("port", portText),
        Out::Text("download", CTransferActions::DownloadText(totals)),
        Out::Text("upload", CTransferActions::UploadText(totals)),
        Out::Number("listening", status.listening ? 1 : 0),
        Out::Utf8("cap-pair", status.capPair == CapPair::Alternative ? "alternative" : "usual"),
        Out::Text("caps", console::CapPairText(status.capPair))};
    const Out::Fields mapping = PortMappingFields(status.mapping);
    fields.insert(fields.end(), mapping.begin(), mapping.end());
    // rescan-minutes is added only when the watch hit its limit or is unavailable, the two states
    // whose message mentions the rescan period.
    fields.push_back(Out::Utf8("share-watch", ShareWatchName(status.shareWatch)));
    if (status.shareWatch == ShareWatchState::LimitReached ||
        status.shareWatch == ShareWatchState::Unavailable)
        fields.push_back(Out::Number("rescan-minutes", status.rescanMinutes));
    m_out.Emit("status", fields);
}

// Off, and any value outside the switch, yields "off". The other two names match the events
// ShareWatchStatus emits for those states.
const char* CHeadlessPrinter::ShareWatchName(ShareWatchState state) {
    switch (state) {
    case ShareWatchState::Watching:
        return "watching";
    case ShareWatchState::LimitReached:
        return "watch-limit";
    case ShareWatchState::Unavailable:
        return "watch-unavailable";
    case ShareWatchState::Off:
        break;
    }
    return "off";
}

// Only the two problem states emit anything; Watching and Off are silent here. Each event names
// the kernel setting (an inotify limit) that bounds it.
void CHeadlessPrinter::ShareWatchStatus(ShareWatchState state, int rescanMinutes) {
    if (state == ShareWatchState::LimitReached)
        m_out.Emit("watch-limit",
                   {Out::Utf8("setting", "fs.inotify.max_user_watches"),
                    Out::Number("rescan-minutes", rescanMinutes),
                    Out::Utf8("reason", "the system allows no more watches; raise the setting "
                                        "to see changes at once"),
                    Out::Text("message", console::ShareWatchText(state, rescanMinutes))});
    else if (state == ShareWatchState::Unavailable)
        m_out.Emit("watch-unavailable",
                   {Out::Utf8("setting", "fs.inotify.max_user_instances"),
                    Out::Number("rescan-minutes", rescanMinutes),
                    Out::Text("message", console::ShareWatchText(state, rescanMinutes))});
}

// The reach decides the warning: an internet link gets none, while local-network and this-machine
// links say who alone can use them. A reach outside the switch leaves only the url field.
void CHeadlessPrinter::Link(const LinkActions::OwnLink& own) {
    Out::Fields fields = {Out::Utf8("url", own.link.Text())};
    switch (own.reach) {
    case LinkActions::Reach::Internet:
        fields.push_back(Out::Utf8("reach", "internet"));
        break;
    case LinkActions::Reach::LocalNetwork:
        fields.push_back(Out::Utf8("reach", "local-network"));
        fields.push_back(Out::Utf8("warning", "only machines of this network can use this link"));
        break;
    case LinkActions::Reach::ThisMachine:
        fields.push_back(Out::Utf8("reach", "this-machine"));
        fields.push_back(Out::Utf8("warning", "only this machine can use this link"));
        break;
    }
    m_out.Emit("link", fields);
}

// Emits one hint event per entry, in the given order. A value outside the switch emits nothing.
void CHeadlessPrinter::Hints(const std::vector<NodeHint>& hints) {
    for (const NodeHint hint : hints) {
        switch (hint) {
        case NodeHint::NoNickname:
            m_out.Emit("hint", {Out::Utf8("what", "no-nickname"),
                                Out::Utf8("text", "no nickname: other nodes see only an address "
                                                  "(set nickname NAME)")});
            break;
        case NodeHint::NoSharedFolder:
            m_out.Emit("hint", {Out::Utf8("what", "no-shared-folder"),
                                Out::Utf8("text", "no shared folder: other nodes find nothing here "
                                                  "(share FOLDER)")});
            break;
        case NodeHint::NotListening:
            m_out.Emit("hint", {Out::Utf8("what", "not-listening"),
                                Out::Utf8("text", "not listening: other nodes cannot connect "
                                                  "(listen on)")});
            break;
        }
    }
}

// The keywords are emitted as the "tab" table, indexed by position.
void CHeadlessPrinter::Keywords(const std::vector<std::string>& keywords) {
    for (std::size_t i = 0; i < keywords.size(); ++i)
        m_out.Emit("tab", {Out::Number("index", Count(i)), Out::Text("keyword", keywords[i])});
    m_out.Emit("end", {Out::Utf8("table", "tab")});
}

// Emits two tables in sequence, wish then wish-match, each closed by its own end event.
// refresh-minutes rides on the end of the wish table.
void CHeadlessPrinter::Wishes(const std::vector<WishActions::Wish>& wishes,
                              const std::deque<WishActions::Found>& found, int refreshMinutes) {
    for (std::size_t i = 0; i < wishes.size(); ++i)
        m_out.Emit("wish", {Out::Number("index", Count(i)), Out::Text("keyword", wishes[i].keyword),
                            Out::Number("auto", wishes[i].autoDownload ? 1 : 0)});
    m_out.Emit("end", {Out::Utf8("table", "wish"), Out::Number("refresh-minutes", refreshMinutes)});
    // A match's index is its position in the deque, which is independent of the wish indices.
    for (std::size_t i = 0; i < found.size(); ++i) {
        Out::Fields fields = {Out::Number("index", Count(i))};
        const Out::Fields rest = FoundFields(found[i]);
        fields.insert(fields.end(), rest.begin(), rest.end());
        m_out.Emit("wish-match", fields);
    }
    m_out.Emit("end", {Out::Utf8("table", "wish-match")});
}

// Shared by Wishes and WishFound so a match looks the same in the table and in the live event.
// Fields are built the same way as in Results, from the row's text columns.
CConsoleOutput::Fields CHeadlessPrinter::FoundFields(const WishActions::Found& found) {
    using namespace listrow;
    const CStringArrayData& row = *found.row;
    Out::Fields fields = {
        Out::Text("keyword", found.keyword), Out::Text("file", Get(row, kName)),
        Out::Number("size", ParseInt64(Get(row, kSize))),
        Out::Text("node",
                  Get(row, kNickname) + " ( " +
                      platform::JoinHostPort(Get(row, kHost), ReadNumber32(Get(row, kPort))) +
                      " )"),
        Out::Number("auto", found.autoDownload ? 1 : 0)};
    // An outcome is reported only for automatic downloads. Success is shown as "queued", not
    // "done", and the human message is added only on failure.
    if (found.autoDownload) {
        fields.push_back(Out::Utf8(
            "outcome", found.outcome.Succeeded() ? "queued" : OutcomeEvent(found.outcome.code)));
        if (!found.outcome.Succeeded())
            fields.push_back(Out::Text("message", console::OutcomeText(found.outcome)));
    }
    return fields;
}

// The event name alone tells a reader whether a download was started.
void CHeadlessPrinter::WishFound(const WishActions::Found& found) {
    m_out.Emit(found.autoDownload ? "wish-downloading" : "wish-found", FoundFields(found));
}

// Lists the resume candidates with their completed amount and cache path; the index is the
// position in the vector.
void CHeadlessPrinter::Candidates(const std::vector<CSearchActions::ResumeCandidate>& candidates) {
    for (std::size_t k = 0; k < candidates.size(); ++k)
        m_out.Emit("candidate",
                   {Out::Number("index", Count(k)), Out::Text("file", candidates[k].name),
                    Out::Number("done", candidates[k].done),
                    Out::Text("cache", candidates[k].path)});
    m_out.Emit("end", {Out::Utf8("table", "candidate")});
}

// skipped-names is reported once, on the end event, rather than per folder.
void CHeadlessPrinter::Shares(const std::vector<ShareRow>& shares, int skippedNames) {
    for (std::size_t i = 0; i < shares.size(); ++i)
        m_out.Emit("share", {Out::Number("index", Count(i)), Out::Text("folder", shares[i].folder),
                             Out::Number("files", shares[i].files)});
    m_out.Emit("end", {Out::Utf8("table", "share"), Out::Number("skipped-names", skippedNames)});
}

// The flags are written as "on"/"off" words, and the cap schedule's days and clock times are
// turned into text by CapDaysText and CapClockText.
void CHeadlessPrinter::Settings(const CSettingsActions::Values& s) {
    m_out.Emit("settings", {Out::Text("nickname", s.nickname),
                            Out::Number("port", s.port),
                            Out::Number("port0", s.port0),
                            Out::Number("upload-lines", s.uploadLines),
                            Out::Number("upload-speed", s.uploadSpeed),
                            Out::Text("folder", s.folder),
                            Out::Number("download-lines", s.downloadLines),
                            Out::Number("download-speed", s.downloadSpeed),
                            Out::Number("download-cap", s.downloadCap),
                            Out::Number("upload-cap", s.uploadCap),
                            Out::Text("cap-schedule", s.capSchedule.enabled ? "on" : "off"),
                            Out::Utf8("cap-days", CapDaysText(s.capSchedule.days)),
                            Out::Utf8("cap-from", CapClockText(s.capSchedule.from)),
                            Out::Utf8("cap-to", CapClockText(s.capSchedule.to)),
                            Out::Number("alt-download-cap", s.altDownloadCap),
                            Out::Number("alt-upload-cap", s.altUploadCap),
                            Out::Text("port-mapping", s.portMapping ? "on" : "off"),
                            Out::Text("announce", s.announce ? "on" : "off"),
                            Out::Text("watch-shares", s.watchShares ? "on" : "off"),
                            Out::Number("rescan-minutes", s.rescanMinutes),
                            Out::Number("wish-refresh-minutes", s.wishRefreshMinutes)});
}

void CHeadlessPrinter::Nearby(NearbyState state, const std::string& reason,
                              const std::vector<NearbyRow>& rows) {
    // The state word is picked by indexing this array with the state's numeric value.
    const char* names[] = {"off", "starting", "running", "unavailable"};
    Out::Fields fields = {Out::Utf8("state", names[static_cast<int>(state)])};
    // The reason is added only for Unavailable.
    if (state == NearbyState::Unavailable)
        fields.push_back(Out::Utf8("reason", reason));
    m_out.Emit("nearby-state", fields);
    for (const NearbyRow& row : rows)
        m_out.Emit("nearby", NearbyFields(row));
    m_out.Emit("end", {Out::Utf8("table", "nearby")});
}

// Also used by the host for its nearby-found and nearby-lost events, so live events and the table
// rows carry the same fields.
CConsoleOutput::Fields CHeadlessPrinter::NearbyFields(const NearbyRow& row) {
    return {Out::Number("index", Count(row.index)),
            Out::Text("nickname", row.nickname),
            Out::Text("host", row.host),
            Out::Number("port", row.port),
            Out::Utf8("version", row.version),
            Out::Number("registered", row.registered ? 1 : 0)};
}

// Only Unavailable and Running emit an event; every other state is silent.
void CHeadlessPrinter::NearbyStatus(NearbyState state, const std::string& reason) {
    if (state == NearbyState::Unavailable)
        m_out.Emit("nearby-unavailable", {Out::Utf8("reason", reason),
                                          Out::Text("message", console::NearbyUnavailableText())});
    else if (state == NearbyState::Running)
        m_out.Emit("nearby-available");
}

namespace {
// Said beside a mapping whose outside address the internet may not reach.
constexpr const char* kUnreachableWarning =
    "the gateway's outside address may not be reachable from the internet";

// Off, and any value outside the switch, yields "off".
const char* PhaseName(reach::MappingPhase phase) {
    switch (phase) {
    case reach::MappingPhase::Seeking:
        return "seeking";
    case reach::MappingPhase::Mapped:
        return "mapped";
    case reach::MappingPhase::Failed:
        return "failed";
    case reach::MappingPhase::Off:
        break;
    }
    return "off";
}

// Besides the warning text, unreachable=1 is added, so a reader can test a number instead of
// matching words.
void AddMappedFields(CConsoleOutput::Fields& fields, const reach::MappingState& state) {
    fields.push_back(Out::Utf8("address", state.externalAddress));
    fields.push_back(Out::Number("external-port", state.externalPort));
    fields.push_back(Out::Utf8("method", reach::MethodName(state.method)));
    if (state.mayBeUnreachable) {
        fields.push_back(Out::Utf8("warning", kUnreachableWarning));
        fields.push_back(Out::Number("unreachable", 1));
    }
}
} // namespace

// Emits only real changes. For Mapped, an event is sent unless the endpoint, method and
// reachability flag are all unchanged. For Failed, an event is sent when the failure is new or its
// text changed. For Off, an event is sent only when coming from Mapped, and it carries the old
// port. For example, Mapped on port 40000 followed by Off emits port-unmapped with external-port
// 40000. Seeking emits nothing.
void CHeadlessPrinter::PortMappingChanged(const reach::MappingState& before,
                                          const reach::MappingState& now) {
    using reach::MappingPhase;
    if (now.phase == MappingPhase::Mapped) {
        if (before.phase == MappingPhase::Mapped &&
            before.ExternalEndpoint() == now.ExternalEndpoint() && before.method == now.method &&
            before.mayBeUnreachable == now.mayBeUnreachable)
            return;
        Out::Fields fields;
        AddMappedFields(fields, now);
        m_out.Emit("port-mapped", fields);
    } else if (now.phase == MappingPhase::Failed) {
        if (before.phase != MappingPhase::Failed || before.FailureText() != now.FailureText())
            m_out.Emit("port-mapping-failed", {Out::Utf8("reason", now.FailureText())});
    } else if (now.phase == MappingPhase::Off && before.phase == MappingPhase::Mapped) {
        m_out.Emit("port-unmapped", {Out::Number("external-port", before.externalPort)});
    }
}

// Starts with the phase word and then adds the mapped details or the failure. Any failure other
// than Refused is reported as "no-gateway", and detail is added only for Refused.
CConsoleOutput::Fields CHeadlessPrinter::PortMappingFields(const reach::MappingState& state) {
    Out::Fields fields = {Out::Utf8("mapping", PhaseName(state.phase))};
    if (state.phase == reach::MappingPhase::Mapped)
        AddMappedFields(fields, state);
    else if (state.phase == reach::MappingPhase::Failed) {
        fields.push_back(Out::Utf8("reason", state.FailureText()));
        fields.push_back(Out::Utf8(
            "failure", state.failure == reach::MappingFailure::Refused ? "refused" : "no-gateway"));
        if (state.failure == reach::MappingFailure::Refused)
            fields.push_back(Out::Utf8("detail", state.detail));
    }
    return fields;
}
