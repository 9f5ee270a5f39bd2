/*
 * Hooks the node's hub and port mapper up to console events in the constructor and unhooks them in
 * the destructor, as the node is held only by reference and may outlive this host. Start starts
 * the node, prints "started", begins the once-a-second change report and reads command lines from
 * a descriptor; Stop undoes this in reverse.
 */
#include "app/CHeadlessHost.h"

#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/LineReader.h"

namespace {

using Out = CConsoleOutput;

} // namespace

CHeadlessHost::CHeadlessHost(CNode& node, bool json, std::FILE* out)
    : m_node(node), m_actions(node), m_out(json, out), m_print(m_out), m_reporter(node, m_out),
      m_commands(node, m_actions, m_print) {
    m_watch.setInterval(1000);
    // Tied to m_context, so the lambda is disconnected once this host's members are destroyed.
    QObject::connect(&m_watch, &QTimer::timeout, &m_context, [this] { ReportChanges(); });
    m_node.Hub().onSizeAnswer = [this](CCtrlMsgSock& ctrl, std::int32_t size) {
        m_out.Emit("size-answer",
                   {Out::Text("node", ctrl.GetDisplayName()), Out::Number("list-size", size)});
    };
    m_node.Hub().onListLoaded = [this](CReceiveDownNodeSock& receiver) {
        m_out.Emit(
            "list-arrived",
            {Out::Text("host", receiver.GetPeer().GetHost()),
             Out::Number("files", static_cast<std::int64_t>(receiver.GetNodeList().size()))});
    };
    m_node.Hub().onAcceptPaused = [this](bool paused) {
        if (paused)
            m_out.Emit("accept-paused",
                       {Out::Text("reason", "no descriptor left; new connections wait")});
        else
            m_out.Emit("accept-resumed");
    };
    m_node.thePortMapper.onChanged = [this](const reach::MappingState& before,
                                            const reach::MappingState& now) {
        m_print.PortMappingChanged(before, now);
    };
}

CHeadlessHost::~CHeadlessHost() {
    m_node.Hub().onSizeAnswer = nullptr;
    m_node.Hub().onListLoaded = nullptr;
    m_node.Hub().onAcceptPaused = nullptr;
    m_node.thePortMapper.onChanged = nullptr;
}

void CHeadlessHost::Start(bool listen, int inputFd, std::function<void()> onQuit) {
    // Set before any input is read, so a quit command on the first line already reaches it.
    m_commands.onQuit = std::move(onQuit);
    const ActionOutcome started = m_actions.Start(listen);
    m_out.Emit("started",
               {Out::Text("data-dir", m_node.ProgramFolder()),
                Out::Text("nickname", m_node.GetNickName()),
                Out::Number("port", m_node.GetFilePort()),
                Out::Number("listening", m_actions.Nodes().IsListening() ? 1 : 0),
                Out::Number("shared-files",
                            static_cast<std::int64_t>(m_node.theSharedFileList.size()) - 1)});
    m_print.Outcome(started);
    if (listen && !m_actions.Nodes().IsListening())
        m_print.Error("cannot listen on port " + std::to_string(m_node.GetFilePort()));
    m_watch.start();
    // A negative descriptor means no command input; the end of input is only reported and does not
    // stop the node.
    if (inputFd >= 0) {
        m_input = std::make_unique<platform::LineReader>(inputFd);
        m_input->onLine = [this](const std::string& line) { Execute(line); };
        m_input->onEnd = [this] { m_out.Emit("input-closed"); };
    }
}

void CHeadlessHost::Stop() {
    // The timer and the input go first, so no report or command runs while the actions close down;
    // "stopped" is printed last.
    m_watch.stop();
    m_input.reset();
    m_actions.Stop();
    m_out.Emit("stopped");
}
