#include "app/CHeadlessHost.h"

#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/CodePage.h"
#include "platform/LineReader.h"
#include "protocol/MessageFields.h"
#include "store/FileUtil.h"
#include "store/TextUtil.h"

#include <sstream>

namespace {

using Out = CConsoleOutput;

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The text after the first `skip` words of `line`.
std::string RestAfter(const std::string& line, std::size_t skip) {
    std::size_t i = 0;
    for (std::size_t w = 0; w < skip; ++w) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

bool ToInt(const std::string& text, int& value) {
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos)
        return false;
    value = static_cast<int>(ParseInt64(text));
    return true;
}

// Every argument that is an index (a whole number from 0).
std::vector<std::size_t> Indices(const std::vector<std::string>& args) {
    std::vector<std::size_t> indices;
    for (const std::string& word : args) {
        int v = -1;
        if (ToInt(word, v) && v >= 0)
            indices.push_back(static_cast<std::size_t>(v));
    }
    return indices;
}

} // namespace

CHeadlessHost::CHeadlessHost(CNode& node, bool json) : m_node(node), m_actions(node), m_out(json) {
    DefineCommands();
    m_watch.setInterval(1000);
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
}

CHeadlessHost::~CHeadlessHost() {
    m_node.Hub().onSizeAnswer = nullptr;
    m_node.Hub().onListLoaded = nullptr;
}

void CHeadlessHost::Start(bool listen, int inputFd, std::function<void()> onQuit) {
    m_onQuit = std::move(onQuit);
    m_actions.Start(listen);
    m_out.Emit("started",
               {Out::Text("data-dir", m_node.ProgramFolder()),
                Out::Text("nickname", m_node.GetNickName()),
                Out::Number("port", m_node.GetFilePort()),
                Out::Number("listening", m_actions.IsListening() ? 1 : 0),
                Out::Number("shared-files",
                            static_cast<std::int64_t>(m_node.theSharedFileList.size()) - 1)});
    if (listen && !m_actions.IsListening())
        Error("cannot listen on port " + std::to_string(m_node.GetFilePort()));
    m_watch.start();
    if (inputFd >= 0) {
        m_input = std::make_unique<platform::LineReader>(inputFd);
        m_input->onLine = [this](const std::string& line) { Execute(line); };
        m_input->onEnd = [this] { m_out.Emit("input-closed"); };
    }
}

void CHeadlessHost::Stop() {
    m_watch.stop();
    m_input.reset();
    m_actions.Stop();
    m_out.Emit("stopped");
}

void CHeadlessHost::Message(const std::string& cp932) {
    if (!cp932.empty())
        m_out.Emit("message", {Out::Text("text", cp932)});
}

void CHeadlessHost::Error(const std::string& utf8) {
    m_out.Emit("error", {Out::Utf8("text", utf8)});
}

bool CHeadlessHost::Index(const std::vector<std::string>& args, std::size_t at, std::size_t size,
                          std::size_t& index) {
    int value = -1;
    if (at >= args.size() || !ToInt(args[at], value) || value < 0 ||
        static_cast<std::size_t>(value) >= size) {
        Error("no such entry: " + (at < args.size() ? args[at] : std::string("(none given)")));
        return false;
    }
    index = static_cast<std::size_t>(value);
    return true;
}

bool CHeadlessHost::Cp932Arg(const std::string& utf8, std::string& cp932) {
    auto converted = platform::Utf8ToCp932(utf8);
    if (!converted) {
        Error("this text has characters that CP932 cannot hold: " + utf8);
        return false;
    }
    cp932 = *converted;
    return true;
}

void CHeadlessHost::Execute(const std::string& line) {
    std::vector<std::string> words = Words(line);
    if (words.empty())
        return;
    for (const Command& command : m_commands) {
        if (words[0] == command.name) {
            std::vector<std::string> args(words.begin() + 1, words.end());
            command.run(args, RestAfter(line, 1));
            return;
        }
    }
    Error("unknown command: " + words[0] + " (try help)");
}

void CHeadlessHost::PrintNodes(const char* table, CCtrlMsgSockList& list) {
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        CCtrlMsgSock* conn = list.GetAt(i);
        if (conn->GetState() == kStateDead)
            continue;
        m_out.Emit(table, {Out::Number("index", static_cast<std::int64_t>(i)),
                           Out::Text("node", conn->GetDisplayName()),
                           Out::Utf8("connection", conn->IsOpen() ? "open" : "closed"),
                           Out::Text("message", conn->GetErrorText())});
    }
    m_out.Emit("end", {Out::Utf8("table", table)});
}

void CHeadlessHost::PrintTransfers(const char* table, CBaseSockOpeList& list) {
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        CBaseSock* data = list.GetAt(i)->GetDataSock();
        if (!data || data->GetState() == kStateDead)
            continue;
        const CItemSockInfo& item = data->GetItemInfo();
        m_out.Emit(
            table,
            {Out::Number("index", static_cast<std::int64_t>(i)),
             Out::Text("file", data->GetItemName()), Out::Text("state", data->GetStateText()),
             Out::Number("position", item.GetPosition()), Out::Number("size", item.GetSize()),
             Out::Number("percent", item.GetPercent()), Out::Number("rate-kbps", data->GetRate()),
             Out::Number("seconds-left", data->GetSecondsLeft()),
             Out::Text("peer", data->GetDisplayName()),
             Out::Text("message", data->GetErrorText())});
    }
    m_out.Emit("end", {Out::Utf8("table", table)});
}

void CHeadlessHost::PrintResults() {
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        const CStringArrayData& row = *m_results[i];
        m_out.Emit("result",
                   {Out::Number("index", static_cast<std::int64_t>(i)), Out::Text("file", row[0]),
                    Out::Number("size", ParseInt64(row[1])), Out::Text("path", row[2]),
                    Out::Text("node", row[5] + " ( " + row[6] + ":" +
                                          std::to_string(ReadNumber32(row[4])) + " )")});
    }
    m_out.Emit("end", {Out::Utf8("table", "result"),
                       Out::Number("hits", static_cast<std::int64_t>(m_results.size()))});
}

void CHeadlessHost::ShowResults(const std::string& keyword) {
    m_results = m_actions.ShowMatches(keyword);
    PrintResults();
}

void CHeadlessHost::Download(const std::vector<std::string>& args) {
    std::size_t index = 0;
    if (!Index(args, 0, m_results.size(), index))
        return;
    bool up = false;
    auto choice = CNodeActions::CacheChoice::Ask;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "up")
            up = true;
        else if (args[i] == "resume")
            choice = CNodeActions::CacheChoice::Resume;
        else if (args[i] == "new")
            choice = CNodeActions::CacheChoice::New;
        else
            return Error("unknown download option: " + args[i]);
    }
    const CStringArrayData& row = *m_results[index];
    std::string message =
        up ? m_actions.DownloadUpRequest(row, choice) : m_actions.DownloadDirect(row, choice);
    if (message.empty())
        m_out.Emit("download-registered",
                   {Out::Text("file", row[0]), Out::Utf8("mode", up ? "up-request" : "down")});
    else
        Message(message);
}

void CHeadlessHost::Continue(const std::vector<std::string>& args) {
    std::size_t index = 0;
    std::size_t k = 0;
    if (!Index(args, 0, m_results.size(), index))
        return;
    const CStringArrayData& row = *m_results[index];
    auto candidates = m_actions.ResumeCandidates(row[1]);
    if (!Index(args, 1, candidates.size(), k))
        return;
    bool up = args.size() > 2 && args[2] == "up";
    const std::string& path = candidates[k].path;
    std::string message =
        up ? m_actions.DownloadUpRequestInto(row, path) : m_actions.DownloadDirectInto(row, path);
    if (message.empty())
        m_out.Emit("download-registered", {Out::Text("file", row[0]), Out::Text("cache", path)});
    else
        Message(message);
}

void CHeadlessHost::Set(const std::vector<std::string>& args, const std::string& rest) {
    if (args.empty())
        return Error("usage: set KEY VALUE");
    CNodeActions::Settings s = m_actions.CurrentSettings();
    const std::string& key = args[0];
    std::string value = RestAfter(rest, 1);
    int number = 0;
    bool isNumber = ToInt(value, number);
    if (key == "nickname") {
        if (!Cp932Arg(value, s.nickname))
            return;
    } else if (key == "folder") {
        if (!Cp932Arg(value, s.folder))
            return;
    } else if (!isNumber) {
        return Error("a number is needed for " + key);
    } else if (key == "port") {
        s.port = number;
    } else if (key == "port0") {
        s.port0 = number;
    } else if (key == "upload-lines") {
        s.uploadLines = number;
    } else if (key == "upload-speed") {
        s.uploadSpeed = number;
    } else if (key == "download-lines") {
        s.downloadLines = number;
    } else if (key == "download-speed") {
        s.downloadSpeed = number;
    } else {
        return Error("unknown setting: " + key);
    }
    Message(m_actions.ApplySettings(s));
    Execute("settings");
}

void CHeadlessHost::Watch(const char* kind, CBaseSockOpeList& list) {
    for (CBaseSockOpe* ope : list) {
        CBaseSock* data = ope->GetDataSock();
        if (!data)
            continue;
        const int state = data->GetState();
        const int error = data->GetError();
        auto found = m_seen.find(data);
        const bool isNew = found == m_seen.end();
        const Seen before = isNew ? Seen{kStateDead - 1, 0} : found->second;
        if (!isNew && before.state == state && before.error == error)
            continue;
        m_seen[data] = {state, error};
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
                    Out::Text("message", data->GetErrorText())});
    }
}

void CHeadlessHost::WatchNodes(const char* kind, CCtrlMsgSockList& list) {
    for (CCtrlMsgSock* conn : list) {
        const int state = conn->IsOpen() ? 1 : 0;
        const int error = conn->GetError();
        auto found = m_seen.find(conn);
        if (found != m_seen.end() && found->second.state == state && found->second.error == error)
            continue;
        bool isNew = found == m_seen.end();
        m_seen[conn] = {state, error};
        if (isNew && !state && !error)
            continue; // a registered node that was never connected
        m_out.Emit(std::string(kind) + (state ? "-open" : "-closed"),
                   {Out::Text("node", conn->GetDisplayName()), Out::Number("error", error),
                    Out::Text("message", conn->GetErrorText())});
    }
}

void CHeadlessHost::ReportChanges() {
    Watch("download", m_node.theFileReceiveList);
    Watch("upload", m_node.theFileSendList);
    Watch("list-fetch", m_node.theListReceiveList);
    Watch("list-push", m_node.theListSendList);
    WatchNodes("node", m_node.theCtrlDownList);
    WatchNodes("connected-node", m_node.theCtrlUpList);
    // Forget what the lists let go, so a new object at the same address is new.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        auto held = [&](CBaseSockOpeList& list) {
            for (CBaseSockOpe* ope : list) {
                if (ope->GetDataSock() == it->first)
                    return true;
            }
            return false;
        };
        bool kept = held(m_node.theFileReceiveList) || held(m_node.theFileSendList) ||
                    held(m_node.theListReceiveList) || held(m_node.theListSendList) ||
                    m_node.theCtrlDownList.Contains(static_cast<const CCtrlMsgSock*>(it->first)) ||
                    m_node.theCtrlUpList.Contains(static_cast<const CCtrlMsgSock*>(it->first));
        it = kept ? std::next(it) : m_seen.erase(it);
    }
}

void CHeadlessHost::DefineCommands() {
    using Args = const std::vector<std::string>&;
    using Rest = const std::string&;
    CNode& n = m_node;
    m_commands = {
        {"help", "help", "list the commands",
         [this](Args, Rest) {
             for (const Command& c : m_commands)
                 m_out.Emit("help", {Out::Utf8("command", c.usage), Out::Utf8("does", c.help)});
         }},
        {"status", "status", "port, transfers (DL/UL: count / kB/s), listening",
         [this](Args, Rest) {
             m_out.Emit("status", {Out::Text("port", m_actions.PortText()),
                                   Out::Text("download", m_actions.DownloadText()),
                                   Out::Text("upload", m_actions.UploadText()),
                                   Out::Number("listening", m_actions.IsListening() ? 1 : 0)});
         }},
        // Registered nodes.
        {"nodes", "nodes", "the registered nodes",
         [this, &n](Args, Rest) { PrintNodes("node", n.theCtrlDownList); }},
        {"add-node", "add-node HOST PORT [NICKNAME]", "register a node",
         [this](Args a, Rest rest) {
             int port = 0;
             std::string host;
             std::string nick;
             if (a.size() < 2 || !ToInt(a[1], port))
                 return Error("usage: add-node HOST PORT [NICKNAME]");
             if (!Cp932Arg(a[0], host) || !Cp932Arg(RestAfter(rest, 2), nick))
                 return;
             std::string message = m_actions.AddNode(host, port, nick);
             if (message.empty())
                 m_out.Emit("node-added", {Out::Utf8("host", a[0]), Out::Number("port", port)});
             Message(message);
         }},
        {"delete-node", "delete-node N", "disconnect and forget registered node N",
         [this, &n](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, n.theCtrlDownList.GetSize(), i))
                 m_actions.DeleteNode(i);
         }},
        {"edit-node", "edit-node N HOST PORT [NICKNAME]", "change registered node N",
         [this, &n](Args a, Rest rest) {
             std::size_t i = 0;
             int port = 0;
             CConnectIPData peer;
             std::string host;
             std::string nick;
             if (!Index(a, 0, n.theCtrlDownList.GetSize(), i))
                 return;
             if (a.size() < 3 || !ToInt(a[2], port))
                 return Error("usage: edit-node N HOST PORT [NICKNAME]");
             if (!Cp932Arg(a[1], host) || !Cp932Arg(RestAfter(rest, 3), nick))
                 return;
             peer.SetHost(host);
             peer.SetPort(port);
             peer.SetNickname(nick);
             m_actions.EditNode(i, peer);
         }},
        {"lists", "lists N|all",
         "ask registered node N (or all) for lists: connect, exchange lists",
         [this, &n](Args a, Rest) {
             if (!a.empty() && a[0] == "all") {
                 for (std::size_t i = 0; i < n.theCtrlDownList.GetSize(); ++i)
                     m_actions.RequestLists(n.theCtrlDownList, i);
                 return;
             }
             std::size_t i = 0;
             if (Index(a, 0, n.theCtrlDownList.GetSize(), i))
                 m_actions.RequestLists(n.theCtrlDownList, i);
         }},
        // Connected nodes.
        {"connected", "connected", "the nodes connected to this one",
         [this, &n](Args, Rest) { PrintNodes("connected-node", n.theCtrlUpList); }},
        {"listen", "listen on|off", "wait for connections on the own port, or stop",
         [this](Args a, Rest) {
             if (a.empty() || (a[0] != "on" && a[0] != "off"))
                 return Error("usage: listen on|off");
             Message(m_actions.SetListening(a[0] == "on"));
             m_out.Emit("listening", {Out::Number("on", m_actions.IsListening() ? 1 : 0),
                                      Out::Text("port", m_actions.PortText())});
         }},
        {"lists-connected", "lists-connected N", "exchange lists with connected node N",
         [this, &n](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, n.theCtrlUpList.GetSize(), i))
                 m_actions.RequestLists(n.theCtrlUpList, i);
         }},
        {"register", "register N", "register connected node N",
         [this, &n](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, n.theCtrlUpList.GetSize(), i))
                 Message(m_actions.RegisterConnected(i));
         }},
        {"clear-connected", "clear-connected", "forget closed connections",
         [this](Args, Rest) { m_actions.ClearClosedConnections(); }},
        // Lists.
        {"fetched", "fetched", "lists fetched from other nodes",
         [this, &n](Args, Rest) { PrintTransfers("fetched", n.theListReceiveList); }},
        {"pushed", "pushed", "this node's list sent to others",
         [this, &n](Args, Rest) { PrintTransfers("pushed", n.theListSendList); }},
        {"browse", "browse N", "every file of fetched list N",
         [this, &n](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, n.theListReceiveList.GetSize(), i))
                 ShowResults(m_actions.BrowseKeyword(i));
         }},
        {"clear-fetched", "clear-fetched [N ...]", "let go fetched lists N and those incomplete",
         [this](Args a, Rest) {
             std::vector<std::size_t> chosen = Indices(a);
             m_actions.ClearDoneLists(chosen);
         }},
        // Search.
        {"search", "search WORDS",
         "search the fetched lists (-word excludes; $$$HOST lists a host)",
         [this](Args, Rest rest) {
             std::string typed;
             if (!Cp932Arg(rest, typed))
                 return;
             std::string keyword = CNodeActions::PrepareKeyword(typed);
             if (keyword.empty())
                 return;
             m_actions.Keywords().push_back(keyword);
             ShowResults(keyword);
         }},
        {"results", "results", "the results of the last search",
         [this](Args, Rest) { PrintResults(); }},
        {"tabs", "tabs", "the saved searches",
         [this](Args, Rest) {
             auto& keywords = m_actions.Keywords();
             for (std::size_t i = 0; i < keywords.size(); ++i)
                 m_out.Emit("tab", {Out::Number("index", static_cast<std::int64_t>(i)),
                                    Out::Text("keyword", keywords[i])});
             m_out.Emit("end", {Out::Utf8("table", "tab")});
         }},
        {"tab", "tab N", "run saved search N again",
         [this](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, m_actions.Keywords().size(), i))
                 ShowResults(m_actions.Keywords()[i]);
         }},
        {"close-tab", "close-tab N", "forget saved search N",
         [this](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, m_actions.Keywords().size(), i))
                 m_actions.Keywords().erase(m_actions.Keywords().begin() +
                                            static_cast<std::ptrdiff_t>(i));
         }},
        {"download", "download N [up] [resume|new]",
         "download result N; up: ask the node to push it (port-0 nodes); resume/new: what to do "
         "with an unfinished "
         "file of that name",
         [this](Args a, Rest) { Download(a); }},
        {"candidates", "candidates N", "unfinished downloads that result N could continue",
         [this](Args a, Rest) {
             std::size_t i = 0;
             if (!Index(a, 0, m_results.size(), i))
                 return;
             auto candidates = m_actions.ResumeCandidates((*m_results[i])[1]);
             for (std::size_t k = 0; k < candidates.size(); ++k)
                 m_out.Emit("candidate", {Out::Number("index", static_cast<std::int64_t>(k)),
                                          Out::Text("file", candidates[k].name),
                                          Out::Number("done", candidates[k].done),
                                          Out::Text("cache", candidates[k].path)});
             m_out.Emit("end", {Out::Utf8("table", "candidate")});
         }},
        {"continue", "continue N K [up]",
         "download result N into unfinished file K of candidates N",
         [this](Args a, Rest) { Continue(a); }},
        // Transfers.
        {"downloads", "downloads", "file downloads",
         [this, &n](Args, Rest) { PrintTransfers("download", n.theFileReceiveList); }},
        {"uploads", "uploads", "file uploads",
         [this, &n](Args, Rest) { PrintTransfers("upload", n.theFileSendList); }},
        {"disconnect", "disconnect download|upload N", "end a transfer (the peer is told)",
         [this, &n](Args a, Rest) {
             if (a.empty() || (a[0] != "download" && a[0] != "upload"))
                 return Error("usage: disconnect download|upload N");
             CBaseSockOpeList& list = a[0] == "download"
                                          ? static_cast<CBaseSockOpeList&>(n.theFileReceiveList)
                                          : static_cast<CBaseSockOpeList&>(n.theFileSendList);
             std::size_t i = 0;
             if (Index(a, 1, list.GetSize(), i))
                 m_actions.Disconnect(list, i);
         }},
        {"connect", "connect N", "connect download N now, beyond the line limit",
         [this, &n](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, n.theFileReceiveList.GetSize(), i))
                 m_actions.ConnectDownload(i);
         }},
        {"rebuild", "rebuild N down|up",
         "register download N again, connecting out (down) or asking for a push (up)",
         [this, &n](Args a, Rest) {
             std::size_t i = 0;
             if (!Index(a, 0, n.theFileReceiveList.GetSize(), i))
                 return;
             if (a.size() < 2 || (a[1] != "down" && a[1] != "up"))
                 return Error("usage: rebuild N down|up");
             Message(a[1] == "down" ? m_actions.RebuildDown(i) : m_actions.RebuildUp(i));
         }},
        {"start-upload", "start-upload N", "start waiting upload N, beyond the line limit",
         [this, &n](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, n.theFileSendList.GetSize(), i))
                 m_actions.StartUpload(i);
         }},
        {"clear", "clear downloads|uploads|pushed", "let go finished transfers",
         [this, &n](Args a, Rest) {
             if (a.empty())
                 return Error("usage: clear downloads|uploads|pushed");
             if (a[0] == "downloads")
                 m_actions.ClearDone(n.theFileReceiveList);
             else if (a[0] == "uploads")
                 m_actions.ClearDone(n.theFileSendList);
             else if (a[0] == "pushed")
                 m_actions.ClearDone(n.theListSendList);
             else
                 Error("usage: clear downloads|uploads|pushed");
         }},
        // Shared folders.
        {"shares", "shares", "shared folders with their file counts",
         [this](Args, Rest) {
             auto folders = m_actions.SharedFolders();
             const auto& counts = m_actions.ShareCounts();
             for (std::size_t i = 0; i < folders.size(); ++i)
                 m_out.Emit("share", {Out::Number("index", static_cast<std::int64_t>(i)),
                                      Out::Text("folder", folders[i]),
                                      Out::Number("files", i < counts.size() ? counts[i] : 0)});
             m_out.Emit("end", {Out::Utf8("table", "share"),
                                Out::Number("skipped-names",
                                            m_node.theSharedFileList.GetSkippedNameCount())});
         }},
        {"share", "share FOLDER", "share a folder (and rebuild the list)",
         [this](Args, Rest rest) {
             std::string folder;
             if (!Cp932Arg(rest, folder))
                 return;
             folder = TrimSeparators(folder);
             if (!DirExists(folder))
                 return Error("not a folder: " + rest);
             m_actions.AddShareFolder(folder);
             Execute("shares");
         }},
        {"unshare", "unshare N ...", "stop sharing folders N",
         [this](Args a, Rest) {
             std::vector<std::size_t> chosen = Indices(a);
             m_actions.RemoveShareFolders(chosen);
             Execute("shares");
         }},
        {"rebuild-share", "rebuild-share", "scan the shared folders again",
         [this](Args, Rest) {
             m_actions.RebuildShare();
             Execute("shares");
         }},
        // Settings.
        {"settings", "settings", "the settings",
         [this](Args, Rest) {
             auto s = m_actions.CurrentSettings();
             m_out.Emit("settings",
                        {Out::Text("nickname", s.nickname), Out::Number("port", s.port),
                         Out::Number("port0", s.port0), Out::Number("upload-lines", s.uploadLines),
                         Out::Number("upload-speed", s.uploadSpeed), Out::Text("folder", s.folder),
                         Out::Number("download-lines", s.downloadLines),
                         Out::Number("download-speed", s.downloadSpeed)});
         }},
        {"set", "set KEY VALUE",
         "change a setting: nickname, port, port0, upload-lines, upload-speed, folder, "
         "download-lines, download-speed "
         "(speeds in bytes per second)",
         [this](Args a, Rest rest) { Set(a, rest); }},
        {"quit", "quit", "stop the node",
         [this](Args, Rest) {
             if (m_onQuit)
                 m_onQuit();
         }},
    };
}
