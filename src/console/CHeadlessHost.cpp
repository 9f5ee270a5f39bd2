/*
 * Connects the node's page actions to the console. The constructor routes each host event (list
 * sizes, arrived lists, paused accepting, port mapping, nearby nodes, wish matches, share
 * watching) and each finished file link to an output event or a printer call. The destructor
 * unhooks them again. Start starts the node, reports its settings, hints and listening failure,
 * watches the views so that each change pass is reported, and reads command lines from a
 * descriptor. Stop drops the watch and the reader before it stops the node.
 */
#include "console/CHeadlessHost.h"

#include "platform/LineReader.h"
#include "store/FileUtil.h"

namespace {

using Out = CConsoleOutput;

} // namespace

// m_print, m_reporter and m_commands take m_out or m_print by reference. This works because the
// header declares m_out before them, so it is built first.
CHeadlessHost::CHeadlessHost(CNodeActions& actions, bool json, std::FILE* out)
    : m_actions(actions), m_out(json, out), m_print(m_out), m_reporter(actions.Views(), m_out),
      m_commands(actions, m_print) {
    CNodeActions::HostEvents events;
    events.sizeAnswer = [this](const std::string& node, std::int32_t size) {
        m_out.Emit("size-answer", {Out::Text("node", node), Out::Number("list-size", size)});
    };
    events.listArrived = [this](const std::string& host, std::size_t files) {
        m_out.Emit("list-arrived", {Out::Text("host", host),
                                    Out::Number("files", static_cast<std::int64_t>(files))});
    };
    events.acceptPaused = [this](bool paused) {
        if (paused)
            m_out.Emit("accept-paused",
                       {Out::Text("reason", "no descriptor left; new connections wait")});
        else
            m_out.Emit("accept-resumed");
    };
    events.mappingChanged = [this](const reach::MappingState& before,
                                   const reach::MappingState& now) {
        m_print.PortMappingChanged(before, now);
    };
    events.nearbyChanged = [this](const NearbyRow& row, bool found) {
        m_out.Emit(found ? "nearby-found" : "nearby-lost", CHeadlessPrinter::NearbyFields(row));
    };
    events.nearbyState = [this](NearbyState state, const std::string& reason) {
        m_print.NearbyStatus(state, reason);
    };
    events.wishFound = [this](const WishActions::Found& found) { m_print.WishFound(found); };
    events.shareWatch = [this](ShareWatchState state) {
        m_print.ShareWatchStatus(state, m_actions.Views().Status().rescanMinutes);
    };
    // The events are handed over as one set. The destructor's SetHostEvents({}) replaces it with
    // an empty set, because every callback here captures this.
    m_actions.SetHostEvents(std::move(events));
    m_actions.Links().onFileLinkDone = [this](const InvitationLink& link,
                                              const ActionOutcome& outcome) {
        // Only a link whose outcome succeeded emits download-registered. A failure has already
        // been printed by Outcome, which returns false for it.
        if (m_print.Outcome(outcome))
            m_out.Emit("download-registered",
                       {Out::Text("file", GetPathFileName(link.path)), Out::Utf8("mode", "down"),
                        Out::Utf8("from", "link")});
    };
}

// Each callback set here or in Start captures this, so all of them are cleared. m_watch is zero
// when Stop has already unwatched, which avoids a second unwatch.
CHeadlessHost::~CHeadlessHost() {
    m_actions.Links().onFileLinkDone = nullptr;
    if (m_watch)
        m_actions.UnwatchViews(m_watch);
    m_actions.SetHostEvents({});
}

void CHeadlessHost::Start(bool listen, int inputFd, std::function<void()> onQuit) {
    m_commands.onQuit = std::move(onQuit);
    // The outcome is kept and printed after the started event, so the started line comes first
    // even when starting failed.
    const ActionOutcome started = m_actions.Start(listen);
    const CSettingsActions::Values settings = m_actions.Settings().CurrentSettings();
    m_out.Emit("started",
               {Out::Text("data-dir", m_actions.Views().DataFolder()),
                Out::Text("nickname", settings.nickname), Out::Number("port", settings.port),
                Out::Number("listening", m_actions.Nodes().IsListening() ? 1 : 0),
                Out::Number("shared-files", m_actions.Views().SharedFileCount())});
    m_print.Outcome(started);
    // The check uses the node's actual listening state, so a port that could not be opened still
    // produces an error line.
    if (listen && !m_actions.Nodes().IsListening())
        m_print.Error("cannot listen on port " + std::to_string(settings.port));
    m_print.Hints(m_actions.Hints());
    // The returned id is kept for UnwatchViews; 0 means no watch.
    m_watch = m_actions.WatchViews([this] { ReportChanges(); });
    // With a negative descriptor there is no reader and holdInput stays empty, so commands that
    // scan shared folders scan on the calling thread.
    if (inputFd >= 0) {
        m_input = std::make_unique<platform::LineReader>(inputFd);
        m_input->onLine = [this](const std::string& line) { Execute(line); };
        m_input->onEnd = [this] { m_out.Emit("input-closed"); };
        m_commands.holdInput = [this](bool held) {
            // Once Stop has reset the reader, a late hold request does nothing.
            if (m_input)
                m_input->Hold(held);
        };
    }
}

void CHeadlessHost::Stop() {
    if (m_watch)
        m_actions.UnwatchViews(m_watch);
    m_watch = 0;
    // With the watch and the reader gone, no change report or command line reaches this object
    // while the node stops.
    m_input.reset();
    m_actions.Stop();
    m_out.Emit("stopped");
}
