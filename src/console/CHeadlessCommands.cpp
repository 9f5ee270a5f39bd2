/*
 * Runs the headless console's typed commands. Execute rejects lines with control characters,
 * splits the line into words and looks up the first word in the m_commands table, which
 * DefineCommands fills once at construction. Each entry's lambda gets the remaining words as Args,
 * and the raw text after the command word as Rest so that names with blanks keep their spacing.
 * The helpers Index, Number, Indices, Cp932Arg and HostPortArgs check arguments, print their own
 * error through m_print and return false, so a command simply returns when one fails. m_results
 * holds the last shown search results, and download, continue, candidates and download-folder
 * count into it.
 */
#include "console/CHeadlessCommands.h"

#include "app/CapScheduleText.h"
#include "console/CHeadlessPrinter.h"
#include "platform/CodePage.h"
#include "platform/HostAddress.h"
#include "store/FileUtil.h"
#include "store/ListRow.h"
#include "store/ShareWatchSetting.h"
#include "store/TextUtil.h"
#include "store/WishSetting.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>

namespace {

using Out = CConsoleOutput;

constexpr std::int64_t kMaxPort = 65535;
constexpr std::int64_t kMaxInt = std::numeric_limits<int>::max();

// Splits on any whitespace through operator>>. Quotes get no special handling, so commands that
// take free text read Rest instead of these words.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The text after the first `skip` words of `line`.
std::string RestAfter(const std::string& line, std::size_t skip) {
    // The index runs past `skip` words, each with the blanks before it. For example,
    // RestAfter("set  nickname  A B", 1) gives "nickname  A B", keeping the double blank inside
    // the text. Skipping more words than the line holds gives "".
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

} // namespace

CHeadlessCommands::CHeadlessCommands(CNodeActions& actions, CHeadlessPrinter& print)
    : m_actions(actions), m_print(print) {
    DefineCommands();
}

// std::from_chars reads base 10 and takes no leading blank or '+'. "12x" stops before the end and
// is "not a whole number". "-" is an invalid_argument. An empty text is reported as "(none
// given)". A value beyond int64, or outside [min, max], gives the range message: with min 0 and
// max 65535, "70000" gives "out of range (0 to 65535): 70000".
std::optional<std::int64_t> CHeadlessCommands::ReadNumber(std::string_view text, std::int64_t min,
                                                          std::int64_t max, std::string& error) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, code] = std::from_chars(text.data(), end, value);
    if (text.empty() || (code == std::errc() && stop != end) ||
        code == std::errc::invalid_argument) {
        error = "not a whole number: " + std::string(text.empty() ? "(none given)" : text);
        return std::nullopt;
    }
    if (code == std::errc::result_out_of_range || value < min || value > max) {
        error = "out of range (" + std::to_string(min) + " to " + std::to_string(max) +
                "): " + std::string(text);
        return std::nullopt;
    }
    return value;
}

void CHeadlessCommands::Execute(const std::string& line) {
    // The check runs over the raw line before anything else, with tab the only control byte
    // allowed. Bytes of 0x80 and above pass, so UTF-8 text goes through.
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            return m_print.Error("a control character in the line; nothing done");
    }
    std::vector<std::string> words = Words(line);
    if (words.empty())
        return;
    // The first entry whose name equals the first word wins, and names are matched exactly, case
    // included.
    for (const Command& command : m_commands) {
        if (words[0] == command.name) {
            std::vector<std::string> args(words.begin() + 1, words.end());
            // Rest is taken from the raw line, not rebuilt from the words, so blanks inside a
            // folder name or nickname survive.
            command.run(args, RestAfter(line, 1));
            return;
        }
    }
    m_print.Error("unknown command: " + words[0] + " (try help)");
}

// Reads args[at] as a zero-based index below size. A missing word, a negative or non-numeric word,
// or a number at or past size each print an error and return false. With an empty list, every
// index is "no such entry".
bool CHeadlessCommands::Index(Args args, std::size_t at, std::size_t size, std::size_t& index) {
    if (at >= args.size()) {
        m_print.Error("no such entry: (none given)");
        return false;
    }
    std::string error;
    auto value = ReadNumber(args[at], 0, std::numeric_limits<std::int64_t>::max(), error);
    if (!value) {
        m_print.Error(error);
        return false;
    }
    // ReadNumber already refused negatives, so the unsigned cast keeps the value and also covers
    // numbers larger than size_t.
    if (static_cast<std::uint64_t>(*value) >= size) {
        m_print.Error("no such entry: " + args[at]);
        return false;
    }
    index = static_cast<std::size_t>(*value);
    return true;
}

// Parses text within [min, max], prefixing any error with `what`. The cast to int keeps the value
// only because max fits an int, as kMaxPort and kMaxInt do.
bool CHeadlessCommands::Number(const std::string& text, std::int64_t min, std::int64_t max,
                               const char* what, int& value) {
    std::string error;
    auto number = ReadNumber(text, min, max, error);
    if (!number) {
        m_print.Error(std::string(what) + ": " + error);
        return false;
    }
    value = static_cast<int>(*number);
    return true;
}

// Reads every argument as a non-negative index, without checking it against any list, and keeps
// duplicates. No arguments give an empty vector and true. On the first bad word it returns false,
// with the earlier indices already appended.
bool CHeadlessCommands::Indices(Args args, std::vector<std::size_t>& indices) {
    for (const std::string& word : args) {
        std::string error;
        auto value = ReadNumber(word, 0, std::numeric_limits<std::int64_t>::max(), error);
        if (!value) {
            m_print.Error(error);
            return false;
        }
        indices.push_back(static_cast<std::size_t>(*value));
    }
    return true;
}

// Converts UTF-8 input into CP932 for the engine. It fails when a character has no CP932 form, or
// when the converted bytes hold a control character. cp932 is written only on success.
bool CHeadlessCommands::Cp932Arg(const std::string& utf8, std::string& cp932) {
    auto converted = platform::Utf8ToCp932(utf8);
    if (!converted) {
        m_print.Error("this text has characters that CP932 cannot hold: " + utf8);
        return false;
    }
    if (HasControlCharacter(*converted)) {
        m_print.Error("a control character in the text; nothing done");
        return false;
    }
    cp932 = *converted;
    return true;
}

// Accepts the host and port either as one word or as two words starting at args[at], and sets
// `next` to the first argument after them.
bool CHeadlessCommands::HostPortArgs(Args args, std::size_t at, const char* usage,
                                     std::string& host, int& port, std::size_t& next) {
    if (args.size() <= at) {
        m_print.Error(usage);
        return false;
    }
    const std::string& word = args[at];
    std::string named;
    std::string portText;
    // One word holds both when the port follows brackets, or when its only
    // ":" sets the port apart (an IPv6 address alone has several).
    const bool joined = platform::SplitHostPort(word, named, portText) &&
                        (word.front() == '[' || word.find(':') == word.rfind(':'));
    // A word like "[ADDRESS]:PORT" or "HOST:PORT" is joined, and `next` skips one word. A bare
    // IPv6 address has several colons, so it falls to the two-word form, and its port is taken
    // from the following word.
    if (joined) {
        next = at + 1;
    } else {
        if (args.size() <= at + 1) {
            m_print.Error(usage);
            return false;
        }
        // Brackets are removed in the two-word form too, so "[ADDRESS] PORT" also works.
        named = platform::WithoutBrackets(word);
        portText = args[at + 1];
        next = at + 2;
    }
    if (named.empty()) {
        m_print.Error(std::string("host: empty in ") + word);
        return false;
    }
    // The port is checked before the host is converted, so on a bad port the host conversion is
    // never tried, and only the port error is printed.
    return Number(portText, 0, kMaxPort, "port", port) && Cp932Arg(named, host);
}

// Without a holdInput callback the rebuild runs here and the shares are shown afterwards. With
// one, input is held, the rebuild runs in the background, and its completion shows the shares and
// releases input.
void CHeadlessCommands::RebuildShareThenShow() {
    if (!holdInput) {
        m_actions.Shares().RebuildShare();
        Execute("shares");
        return;
    }
    holdInput(true);
    // The weak_ptr to m_alive expires once this object is destroyed, so a rebuild that finishes
    // after the console ended touches nothing of it.
    m_actions.Shares().RebuildShareInBackground([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired())
            return; // the console has ended meanwhile
        Execute("shares");
        // Input is released only after the shares are printed, so a new command cannot interleave
        // with that listing.
        holdInput(false);
    });
}

void CHeadlessCommands::ShowResults(const std::string& keyword) {
    // Every search, browse or tab replaces m_results, so indices given later refer to the most
    // recent listing.
    m_results = m_actions.Search().ShowMatches(keyword);
    m_print.Results(m_results);
}

void CHeadlessCommands::Download(Args args) {
    std::size_t index = 0;
    if (!Index(args, 0, m_results.size(), index))
        return;
    bool up = false;
    auto choice = CSearchActions::CacheChoice::Ask;
    // Options after the index may come in any order. If both resume and new are given, the last
    // one wins. An unknown option stops the command before anything is downloaded.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "up")
            up = true;
        else if (args[i] == "resume")
            choice = CSearchActions::CacheChoice::Resume;
        else if (args[i] == "new")
            choice = CSearchActions::CacheChoice::New;
        else
            return m_print.Error("unknown download option: " + args[i]);
    }
    // The stored result row is parsed here, so its name is what the registration event prints.
    const SearchRow row = SearchRow::Parse(*m_results[index]);
    const ActionOutcome outcome = m_actions.Search().Download(
        row, up ? CSearchActions::Way::UpRequest : CSearchActions::Way::Direct, choice);
    if (m_print.Outcome(outcome))
        m_print.Out().Emit("download-registered", {Out::Text("file", row.name),
                                                   Out::Utf8("mode", up ? "up-request" : "down")});
}

void CHeadlessCommands::DownloadFolder(Args args, Rest rest) {
    const char* usage = "usage: download-folder [up] N|PATH";
    const bool up = !args.empty() && args[0] == "up";
    const std::size_t first = up ? 1 : 0;
    if (args.size() <= first)
        return m_print.Error(usage);
    std::string folder;
    const std::string& word = args[first];
    // A word made only of digits is a result index. Anything else is a path, so a folder literally
    // named with digits cannot be given as PATH.
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) {
        // Result N names the folder its file lies in.
        std::size_t index = 0;
        if (!Index(args, first, m_results.size(), index))
            return;
        folder = CSearchActions::FolderOf(*m_results[index]);
    } else if (!Cp932Arg(RestAfter(rest, first), folder)) {
        return;
    }
    const ActionOutcome outcome = m_actions.Search().DownloadFolder(
        m_results, folder, up ? CSearchActions::Way::UpRequest : CSearchActions::Way::Direct);
    if (m_print.Outcome(outcome))
        m_print.Out().Emit("folder-registered", {Out::Text("folder", folder),
                                                 Out::Number("files", ParseInt64(outcome.subject)),
                                                 Out::Utf8("mode", up ? "up-request" : "down")});
}

void CHeadlessCommands::Continue(Args args) {
    std::size_t index = 0;
    std::size_t k = 0;
    if (!Index(args, 0, m_results.size(), index))
        return;
    const SearchRow row = SearchRow::Parse(*m_results[index]);
    // The candidates depend on result N's size text, so K counts into a list that changes with N.
    auto candidates = m_actions.Search().ResumeCandidates(row.sizeText);
    if (!Index(args, 1, candidates.size(), k))
        return;
    // "up" is read only as the third argument. Any other third word is ignored, and the download
    // is direct.
    bool up = args.size() > 2 && args[2] == "up";
    const std::string& path = candidates[k].path;
    const ActionOutcome outcome = m_actions.Search().DownloadInto(
        row, up ? CSearchActions::Way::UpRequest : CSearchActions::Way::Direct, path);
    if (m_print.Outcome(outcome))
        m_print.Out().Emit("download-registered",
                           {Out::Text("file", row.name), Out::Text("cache", path)});
}

void CHeadlessCommands::AddLink(const std::string& text) {
    LinkError error = LinkError::None;
    // A link that does not parse prints BadLink with the parser's reason, and nothing is
    // registered.
    const auto link = InvitationLink::Parse(text, error);
    if (!link) {
        m_print.Outcome({OutcomeCode::BadLink, LinkErrorCode(error)});
        return;
    }
    // A file link is handed to Fetch, which fetches its file. A node link is registered, and the
    // event reports the new entry's index.
    if (link->hasFile) {
        if (m_print.Outcome(m_actions.Links().Fetch(*link, CSearchActions::CacheChoice::Ask)))
            m_print.Out().Emit("link-fetching",
                               {Out::Text("host", link->host), Out::Number("port", link->port),
                                Out::Text("path", link->path), Out::Number("size", link->size)});
        return;
    }
    std::size_t index = 0;
    if (m_print.Outcome(m_actions.Links().Register(*link, index)))
        m_print.Out().Emit("node-added",
                           {Out::Text("host", link->host), Out::Number("port", link->port),
                            Out::Number("index", static_cast<std::int64_t>(index))});
}

void CHeadlessCommands::Set(Args args, Rest rest) {
    if (args.empty())
        return m_print.Error("usage: set KEY VALUE");
    // Starts from the current settings and changes one field. ApplySettings then receives the
    // whole set, so all other settings stay as they were.
    CSettingsActions::Values s = m_actions.Settings().CurrentSettings();
    const std::string& key = args[0];
    // The value is everything after the key, so a nickname or folder with blanks works. For number
    // keys the same text must be a single number.
    std::string value = RestAfter(rest, 1);
    if (key == "nickname") {
        if (!Cp932Arg(value, s.nickname))
            return;
    } else if (key == "folder") {
        if (!Cp932Arg(value, s.folder))
            return;
    } else if (key == "port") {
        if (!Number(value, 0, kMaxPort, "port", s.port))
            return;
    } else if (key == "port0") {
        if (!Number(value, 0, 1, "port0", s.port0))
            return;
    } else if (key == "upload-lines") {
        if (!Number(value, 0, kMaxInt, "upload-lines", s.uploadLines))
            return;
    } else if (key == "upload-speed") {
        if (!Number(value, 0, kMaxInt, "upload-speed", s.uploadSpeed))
            return;
    } else if (key == "download-lines") {
        if (!Number(value, 0, kMaxInt, "download-lines", s.downloadLines))
            return;
    } else if (key == "download-speed") {
        if (!Number(value, 0, kMaxInt, "download-speed", s.downloadSpeed))
            return;
    } else if (key == "download-cap") {
        if (!Number(value, 0, kMaxInt, "download-cap", s.downloadCap))
            return;
    } else if (key == "upload-cap") {
        if (!Number(value, 0, kMaxInt, "upload-cap", s.uploadCap))
            return;
    } else if (key == "alt-download-cap") {
        if (!Number(value, 0, kMaxInt, "alt-download-cap", s.altDownloadCap))
            return;
    } else if (key == "alt-upload-cap") {
        if (!Number(value, 0, kMaxInt, "alt-upload-cap", s.altUploadCap))
            return;
    } else if (key == "cap-schedule") {
        if (value != "on" && value != "off")
            return m_print.Error("usage: set cap-schedule on|off");
        s.capSchedule.enabled = value == "on";
    } else if (key == "cap-days") {
        const std::optional<int> days = ParseCapDays(value);
        if (!days)
            return m_print.Error("usage: set cap-days all|none|sun,mon,tue,wed,thu,fri,sat");
        s.capSchedule.days = *days;
    } else if (key == "cap-from" || key == "cap-to") {
        const std::optional<int> minute = ParseCapClock(value);
        if (!minute)
            return m_print.Error("usage: set " + key + " HH:MM");
        (key == "cap-from" ? s.capSchedule.from : s.capSchedule.to) = *minute;
    } else if (key == "port-mapping") {
        if (value != "on" && value != "off")
            return m_print.Error("usage: set port-mapping on|off");
        s.portMapping = value == "on";
    } else if (key == "announce") {
        if (value != "on" && value != "off")
            return m_print.Error("usage: set announce on|off");
        s.announce = value == "on";
    } else if (key == "wish-refresh-minutes") {
        if (!Number(value, 0, WishSetting::kMaxRefreshMinutes, "wish-refresh-minutes",
                    s.wishRefreshMinutes))
            return;
        // The range check allows 0 to the maximum, and this check then rejects values between 1
        // and the minimum, so only 0 (off) or a value from the minimum up is accepted.
        if (s.wishRefreshMinutes != 0 && s.wishRefreshMinutes < WishSetting::kMinRefreshMinutes)
            return m_print.Error("wish-refresh-minutes: 0 (off) or 10 to 10080");
    } else if (key == "watch-shares") {
        if (value != "on" && value != "off")
            return m_print.Error("usage: set watch-shares on|off");
        s.watchShares = value == "on";
    } else if (key == "rescan-minutes") {
        if (!Number(value, 1, ShareWatchSetting::kMaxRescanMinutes, "rescan-minutes",
                    s.rescanMinutes))
            return;
    } else {
        return m_print.Error("unknown setting: " + key);
    }
    // The settings are shown after every apply, even when the outcome reports a failure, so the
    // printed values are always what holds now.
    m_print.Outcome(m_actions.Settings().ApplySettings(s));
    Execute("settings");
}

// Fills the command table. Its order is the order that help lists. Lambdas capture this and the
// views reference, so the table must not outlive this object.
void CHeadlessCommands::DefineCommands() {
    const NodeViews& views = m_actions.Views();
    m_commands = {
        {"help", "help", "list the commands",
         [this](Args, Rest) {
             // Help is generated from the same table that Execute searches, so a new entry appears
             // in help without further changes.
             for (const Command& c : m_commands)
                 m_print.Out().Emit("help",
                                    {Out::Utf8("command", c.usage), Out::Utf8("does", c.help)});
         }},
        {"status", "status",
         "port, transfers (DL/UL: count / kB/s), listening, the pair of caps that holds "
         "(usual or alternative), the gateway's port mapping",
         [this, &views](Args, Rest) {
             m_print.Status(views.Status(), m_actions.Settings().PortText());
         }},
        // Registered nodes.
        {"nodes", "nodes", "the registered nodes",
         [this, &views](Args, Rest) { m_print.Nodes("node", views.Nodes(NodeList::Registered)); }},
        {"add-node", "add-node HOST PORT|HOST:PORT|[ADDRESS]:PORT [NICKNAME]", "register a node",
         [this](Args a, Rest rest) {
             int port = 0;
             std::string host;
             std::string nick;
             std::size_t next = 0;
             // The nickname is whatever text follows the host and port words. It is optional and
             // may be empty.
             if (!HostPortArgs(a, 0, "usage: add-node HOST PORT [NICKNAME]", host, port, next) ||
                 !Cp932Arg(RestAfter(rest, next), nick))
                 return;
             if (m_print.Outcome(m_actions.Nodes().AddNode(host, port, nick)))
                 m_print.Out().Emit("node-added",
                                    {Out::Text("host", host), Out::Number("port", port)});
         }},
        {"delete-node", "delete-node N", "disconnect and forget registered node N",
         [this, &views](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, views.NodeCount(NodeList::Registered), i))
                 m_print.Outcome(m_actions.Nodes().DeleteNode(i));
         }},
        {"edit-node", "edit-node N HOST PORT|HOST:PORT|[ADDRESS]:PORT [NICKNAME]",
         "change registered node N",
         [this, &views](Args a, Rest rest) {
             std::size_t i = 0;
             int port = 0;
             std::string host;
             std::string nick;
             std::size_t next = 0;
             if (!Index(a, 0, views.NodeCount(NodeList::Registered), i))
                 return;
             if (!HostPortArgs(a, 1, "usage: edit-node N HOST PORT [NICKNAME]", host, port, next) ||
                 !Cp932Arg(RestAfter(rest, next), nick))
                 return;
             m_print.Outcome(m_actions.Nodes().EditNode(i, host, port, nick));
         }},
        {"lists", "lists N|all",
         "ask registered node N (or all) for lists: connect, exchange lists",
         [this, &views](Args a, Rest) {
             // "all" asks every registered node in turn, and prints one outcome per node.
             if (!a.empty() && a[0] == "all") {
                 for (std::size_t i = 0; i < views.NodeCount(NodeList::Registered); ++i)
                     m_print.Outcome(m_actions.Lists().RequestLists(NodeList::Registered, i));
                 return;
             }
             std::size_t i = 0;
             if (Index(a, 0, views.NodeCount(NodeList::Registered), i))
                 m_print.Outcome(m_actions.Lists().RequestLists(NodeList::Registered, i));
         }},
        // Connected nodes.
        {"connected", "connected", "the nodes connected to this one",
         [this, &views](Args, Rest) {
             m_print.Nodes("connected-node", views.Nodes(NodeList::Connected));
         }},
        {"listen", "listen on|off", "wait for connections on the own port, or stop",
         [this](Args a, Rest) {
             if (a.empty() || (a[0] != "on" && a[0] != "off"))
                 return m_print.Error("usage: listen on|off");
             m_print.Outcome(m_actions.Nodes().SetListening(a[0] == "on"));
             m_print.Out().Emit("listening",
                                {Out::Number("on", m_actions.Nodes().IsListening() ? 1 : 0),
                                 Out::Text("port", m_actions.Settings().PortText())});
         }},
        {"lists-connected", "lists-connected N", "exchange lists with connected node N",
         [this, &views](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, views.NodeCount(NodeList::Connected), i))
                 m_print.Outcome(m_actions.Lists().RequestLists(NodeList::Connected, i));
         }},
        {"register", "register N", "register connected node N",
         [this, &views](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, views.NodeCount(NodeList::Connected), i))
                 m_print.Outcome(m_actions.Nodes().RegisterConnected(i));
         }},
        {"clear-connected", "clear-connected", "forget closed connections",
         [this](Args, Rest) { m_actions.Nodes().ClearClosedConnections(); }},
        // Lists.
        {"fetched", "fetched", "lists fetched from other nodes",
         [this, &views](Args, Rest) {
             // Fetched lists are shown as transfers, and the N used by browse and clear-fetched
             // counts into this list.
             m_print.Transfers("fetched", views.Transfers(TransferList::FetchedLists));
         }},
        {"pushed", "pushed", "this node's list sent to others",
         [this, &views](Args, Rest) {
             m_print.Transfers("pushed", views.Transfers(TransferList::PushedLists));
         }},
        {"browse", "browse N", "every file of fetched list N",
         [this, &views](Args a, Rest) {
             std::size_t i = 0;
             // Browsing shows a fetched list through the same result path as a search, so its rows
             // can then be downloaded by index.
             if (Index(a, 0, views.TransferCount(TransferList::FetchedLists), i))
                 ShowResults(m_actions.Lists().BrowseKeyword(i));
         }},
        {"clear-fetched", "clear-fetched [N ...]", "let go fetched lists N and those incomplete",
         [this](Args a, Rest) {
             std::vector<std::size_t> chosen;
             if (Indices(a, chosen))
                 m_actions.Lists().ClearDoneLists(chosen);
         }},
        // Search.
        {"search", "search WORDS",
         "search the fetched lists (-word excludes; $$$HOST lists a host)",
         [this](Args, Rest rest) {
             std::string typed;
             // The typed words are converted to CP932 before PrepareKeyword. When preparing leaves
             // nothing, the command does nothing and prints nothing.
             if (!Cp932Arg(rest, typed))
                 return;
             std::string keyword = CSearchActions::PrepareKeyword(typed);
             if (keyword.empty())
                 return;
             // The keyword is saved as a tab before its matches are shown.
             m_print.Outcome(m_actions.Search().AddKeyword(keyword));
             ShowResults(keyword);
         }},
        {"results", "results", "the results of the last search",
         [this](Args, Rest) { m_print.Results(m_results); }},
        {"tabs", "tabs", "the saved searches",
         [this](Args, Rest) { m_print.Keywords(m_actions.Search().Keywords()); }},
        {"tab", "tab N", "run saved search N again",
         [this](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, m_actions.Search().Keywords().size(), i))
                 ShowResults(m_actions.Search().Keywords()[i]);
         }},
        {"close-tab", "close-tab N", "forget saved search N",
         [this](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, m_actions.Search().Keywords().size(), i))
                 m_print.Outcome(m_actions.Search().RemoveKeyword(i));
         }},
        {"wish", "wish WORDS [--auto]",
         "look for WORDS (-word excludes) in every list that arrives; --auto downloads what "
         "is found by itself",
         [this](Args, Rest rest) {
             std::string typed = rest;
             bool autoDownload = false;
             const std::string flag = " --auto";
             // Only a trailing " --auto", or "--auto" alone, turns on automatic download. "a
             // --auto" gives the words "a", while "a--auto" and a flag in the middle stay part of
             // the words.
             if (typed == "--auto" ||
                 (typed.size() > flag.size() &&
                  typed.compare(typed.size() - flag.size(), flag.size(), flag) == 0)) {
                 autoDownload = true;
                 // With "--auto" alone, the wish text becomes empty.
                 typed.resize(typed == "--auto" ? 0 : typed.size() - flag.size());
             }
             std::string cp932;
             if (!Cp932Arg(typed, cp932))
                 return;
             const ActionOutcome outcome = m_actions.Wishes().Add(cp932, autoDownload);
             // After adding a wish, the wishes are shown with no found rows. The "wishes" command
             // shows those rows.
             if (m_print.Outcome(outcome))
                 m_print.Wishes(m_actions.Wishes().Wishes(), {},
                                m_actions.Wishes().RefreshMinutes());
         }},
        {"wishes", "wishes", "the wishes, and the new files they found",
         [this](Args, Rest) {
             m_print.Wishes(m_actions.Wishes().Wishes(), m_actions.Wishes().FoundRows(),
                            m_actions.Wishes().RefreshMinutes());
         }},
        {"unwish", "unwish N", "forget wish N",
         [this](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, m_actions.Wishes().Wishes().size(), i))
                 m_print.Outcome(m_actions.Wishes().Remove(i));
         }},
        {"download", "download N [up] [resume|new]",
         "download result N; up: ask the node to push it (port-0 nodes); resume/new: what to do "
         "with an unfinished "
         "file of that name",
         [this](Args a, Rest) { Download(a); }},
        {"download-folder", "download-folder [up] N|PATH",
         "download every file of the last results under a folder (that of result N, or PATH on "
         "its node) into the output folder, its tree kept; up: ask the node to push them",
         [this](Args a, Rest rest) { DownloadFolder(a, rest); }},
        {"folders", "folders",
         "the folders downloaded as a whole: their files, how many are complete, and whether "
         "all are",
         [this, &views](Args, Rest) { m_print.FolderDownloads(views.FolderDownloads()); }},
        {"candidates", "candidates N", "unfinished downloads that result N could continue",
         [this](Args a, Rest) {
             std::size_t i = 0;
             if (!Index(a, 0, m_results.size(), i))
                 return;
             // The candidates are looked up by the size field of the stored result, as continue
             // does with the parsed row.
             m_print.Candidates(
                 m_actions.Search().ResumeCandidates(listrow::Get(*m_results[i], listrow::kSize)));
         }},
        {"continue", "continue N K [up]",
         "download result N into unfinished file K of candidates N",
         [this](Args a, Rest) { Continue(a); }},
        // Transfers.
        {"downloads", "downloads", "file downloads",
         [this, &views](Args, Rest) {
             m_print.Transfers("download", views.Transfers(TransferList::Downloads));
         }},
        {"uploads", "uploads", "file uploads",
         [this, &views](Args, Rest) {
             m_print.Transfers("upload", views.Transfers(TransferList::Uploads));
         }},
        {"disconnect", "disconnect download|upload N", "end a transfer (the peer is told)",
         [this, &views](Args a, Rest) {
             // The first word chooses the list, and N counts into that list's own numbering.
             if (a.empty() || (a[0] != "download" && a[0] != "upload"))
                 return m_print.Error("usage: disconnect download|upload N");
             const TransferList list =
                 a[0] == "download" ? TransferList::Downloads : TransferList::Uploads;
             std::size_t i = 0;
             if (Index(a, 1, views.TransferCount(list), i))
                 m_print.Outcome(m_actions.Transfers().Disconnect(list, i));
         }},
        {"connect", "connect N", "connect download N now, beyond the line limit",
         [this, &views](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, views.TransferCount(TransferList::Downloads), i))
                 m_print.Outcome(m_actions.Transfers().ConnectDownload(i));
         }},
        {"rebuild", "rebuild N down|up",
         "register download N again, connecting out (down) or asking for a push (up)",
         [this, &views](Args a, Rest) {
             std::size_t i = 0;
             if (!Index(a, 0, views.TransferCount(TransferList::Downloads), i))
                 return;
             // The index is checked before the mode, so a bad N is reported even when the mode is
             // also missing.
             if (a.size() < 2 || (a[1] != "down" && a[1] != "up"))
                 return m_print.Error("usage: rebuild N down|up");
             m_print.Outcome(a[1] == "down" ? m_actions.Transfers().RebuildDown(i)
                                            : m_actions.Transfers().RebuildUp(i));
         }},
        {"start-upload", "start-upload N", "start waiting upload N, beyond the line limit",
         [this, &views](Args a, Rest) {
             std::size_t i = 0;
             if (Index(a, 0, views.TransferCount(TransferList::Uploads), i))
                 m_print.Outcome(m_actions.Transfers().StartUpload(i));
         }},
        {"clear", "clear downloads|uploads|pushed", "let go finished transfers",
         [this](Args a, Rest) {
             if (a.empty())
                 return m_print.Error("usage: clear downloads|uploads|pushed");
             // Lists other than these three cannot be cleared here. Fetched lists have their own
             // command, clear-fetched.
             if (a[0] == "downloads")
                 m_actions.Transfers().ClearDone(TransferList::Downloads);
             else if (a[0] == "uploads")
                 m_actions.Transfers().ClearDone(TransferList::Uploads);
             else if (a[0] == "pushed")
                 m_actions.Transfers().ClearDone(TransferList::PushedLists);
             else
                 m_print.Error("usage: clear downloads|uploads|pushed");
         }},
        // Shared folders.
        {"shares", "shares", "shared folders with their file counts",
         [this, &views](Args, Rest) { m_print.Shares(views.Shares(), views.SkippedShareNames()); }},
        {"share", "share FOLDER", "share a folder (and rebuild the list)",
         [this](Args, Rest rest) {
             std::string folder;
             if (!Cp932Arg(rest, folder))
                 return;
             // The path is converted to CP932 and trimmed of separators before it is checked as a
             // folder, and the error quotes the text as typed.
             folder = TrimSeparators(folder);
             if (!DirExists(folder))
                 return m_print.Error("not a folder: " + rest);
             m_actions.Shares().AppendShareFolder(folder);
             RebuildShareThenShow();
         }},
        {"unshare", "unshare N ...", "stop sharing folders N",
         [this](Args a, Rest) {
             std::vector<std::size_t> chosen;
             if (!Indices(a, chosen))
                 return;
             // Folders whose index is not chosen are kept. Indices past the end or given twice
             // just match nothing extra, and no error is printed for them.
             std::vector<std::string> kept;
             const std::vector<std::string> folders = m_actions.Shares().SharedFolders();
             for (std::size_t i = 0; i < folders.size(); ++i) {
                 if (std::find(chosen.begin(), chosen.end(), i) == chosen.end())
                     kept.push_back(folders[i]);
             }
             m_actions.Shares().SetShareFolders(kept);
             RebuildShareThenShow();
         }},
        {"rebuild-share", "rebuild-share", "scan the shared folders again",
         [this](Args, Rest) { RebuildShareThenShow(); }},
        {"files", "files", "this node's own shared files",
         [this, &views](Args, Rest) {
             for (const SharedFileRow& row : views.SharedFiles())
                 m_print.Out().Emit("file",
                                    {Out::Number("index", static_cast<std::int64_t>(row.index)),
                                     Out::Text("file", row.name), Out::Number("size", row.size),
                                     Out::Text("path", row.path)});
             // The "end" event marks where the file table stops, which matters in JSON mode, where
             // rows otherwise follow one another with no boundary.
             m_print.Out().Emit("end", {Out::Utf8("table", "file")});
         }},
        // Invitation links.
        {"link", "link [N]", "this node's invitation link, or that of its shared file N (files)",
         [this, &views](Args a, Rest) {
             std::optional<LinkActions::OwnLink> own;
             // Without N the node's own link is shown, and with N the link of shared file N from
             // the "files" listing.
             if (a.empty()) {
                 own = m_actions.Links().NodeLink();
             } else {
                 std::size_t i = 0;
                 if (!Index(a, 0, views.SharedFiles().size(), i))
                     return;
                 own = m_actions.Links().FileLink(i);
             }
             // An empty link is reported with the reason that a port-0 node cannot be reached by
             // other nodes.
             if (!own)
                 return m_print.Error("no link: a port-0 node cannot be reached by other nodes");
             m_print.Link(*own);
         }},
        {"nearby", "nearby", "the nodes nearby, on the local network",
         [this](Args, Rest) {
             const NearbyActions& nearby = m_actions.Nearby();
             m_print.Nearby(nearby.State(), nearby.UnavailableReason(), nearby.Rows());
         }},
        {"add-nearby", "add-nearby N", "register node N nearby",
         [this](Args a, Rest) {
             const std::vector<NearbyRow> rows = m_actions.Nearby().Rows();
             std::size_t n = 0;
             if (!Index(a, 0, rows.size(), n))
                 return;
             const auto link = m_actions.Nearby().LinkOf(n);
             // When Rows listed entry n but LinkOf gives nothing for it, NoSuchEntry is printed,
             // and nothing is registered.
             if (!link)
                 return (void)m_print.Outcome(OutcomeCode::NoSuchEntry);
             std::size_t index = 0;
             if (m_print.Outcome(m_actions.Links().Register(*link, index)))
                 m_print.Out().Emit("node-added",
                                    {Out::Text("host", link->host), Out::Number("port", link->port),
                                     Out::Number("index", static_cast<std::int64_t>(index))});
         }},
        {"add-link", "add-link URL",
         "register the node an invitation link names; a file link downloads its file once the "
         "node's list arrived",
         [this](Args, Rest rest) { AddLink(rest); }},
        {"show-link", "show-link URL", "what an invitation link names, without acting on it",
         [this](Args, Rest rest) {
             LinkError error = LinkError::None;
             // Parsing alone registers nothing. The path, file name and size are added only for a
             // file link.
             const auto link = InvitationLink::Parse(rest, error);
             if (!link)
                 return (void)m_print.Outcome({OutcomeCode::BadLink, LinkErrorCode(error)});
             Out::Fields fields = {Out::Text("host", link->host), Out::Number("port", link->port),
                                   Out::Text("nickname", link->nickname)};
             if (link->hasFile) {
                 fields.push_back(Out::Text("path", link->path));
                 fields.push_back(Out::Text("file", GetPathFileName(link->path)));
                 fields.push_back(Out::Number("size", link->size));
             }
             m_print.Out().Emit("link-info", fields);
         }},
        {"hints", "hints", "what this node still lacks to be reached and useful",
         [this](Args, Rest) {
             m_print.Hints(m_actions.Hints());
             // The "end" event closes the hint table, as for files.
             m_print.Out().Emit("end", {Out::Utf8("table", "hint")});
         }},
        // Settings.
        {"settings", "settings", "the settings",
         [this](Args, Rest) { m_print.Settings(m_actions.Settings().CurrentSettings()); }},
        {"set", "set KEY VALUE",
         "change a setting: nickname, port, port0, upload-lines, upload-speed, folder, "
         "download-lines, download-speed, download-cap, upload-cap "
         "(speeds and caps in bytes per second, a cap of 0 for none), alt-download-cap, "
         "alt-upload-cap (the alternative caps), cap-schedule (on|off: the alternative caps "
         "hold on cap-days from cap-from to cap-to), cap-days (all|none|sun,mon,...,sat), "
         "cap-from and cap-to (HH:MM; an end before the start runs across midnight), "
         "port-mapping (on|off), announce (on|off: the node announced to the local network), "
         "watch-shares (on|off: the list rewritten when the shared folders change), "
         "rescan-minutes (1-1440: how often they are scanned when the system allows no "
         "watches), wish-refresh-minutes (0: off, or 10-10080: how often the registered "
         "nodes' lists are fetched for the wishes)",
         [this](Args a, Rest rest) { Set(a, rest); }},
        {"quit", "quit", "stop the node",
         [this](Args, Rest) {
             // Quit does nothing unless onQuit has been set by the owner.
             if (onQuit)
                 onQuit();
         }},
    };
}
