#pragma once
// The host of a node without a screen: it plays the pages' part (start-up and
// close-down work, the one-second and thirty-second timers run by the hub),
// takes commands from standard input, one per line, and prints what happens:
// the tables the pages show, and transfers starting, completing and failing.
// `help` lists the commands.
#include "app/CConsoleOutput.h"
#include "app/CNodeActions.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CNode;
class CBaseSockOpeList;
class CCtrlMsgSockList;
namespace platform {
class LineReader;
}

class CHeadlessHost {
public:
    CHeadlessHost(CNode& node, bool json);
    ~CHeadlessHost();

    // Starts the node (listening at once with `listen`) and reads commands
    // from `inputFd`. `onQuit` runs when the user asks to stop.
    void Start(bool listen, int inputFd, std::function<void()> onQuit);
    // The close-down work of the pages.
    void Stop();
    // Runs one command line (also used by tests).
    void Execute(const std::string& line);
    // Prints the changes of transfers and connections since the last call.
    void ReportChanges();

private:
    struct Command {
        const char* name;
        const char* usage;
        const char* help;
        std::function<void(const std::vector<std::string>&, const std::string& rest)> run;
    };

    void DefineCommands();
    void Message(const std::string& cp932);
    void Error(const std::string& utf8);
    bool Index(const std::vector<std::string>& args, std::size_t at, std::size_t size,
               std::size_t& index);
    bool Cp932Arg(const std::string& utf8, std::string& cp932);
    void PrintNodes(const char* table, CCtrlMsgSockList& list);
    void PrintTransfers(const char* table, CBaseSockOpeList& list);
    void PrintResults();
    void ShowResults(const std::string& keyword);
    void Download(const std::vector<std::string>& args);
    void Continue(const std::vector<std::string>& args);
    void Set(const std::vector<std::string>& args, const std::string& rest);
    void Watch(const char* kind, CBaseSockOpeList& list);
    void WatchNodes(const char* kind, CCtrlMsgSockList& list);

    CNode& m_node;
    CNodeActions m_actions;
    CConsoleOutput m_out;
    std::vector<Command> m_commands;
    std::vector<CNodeActions::SearchHit> m_results;
    std::unique_ptr<platform::LineReader> m_input;
    std::function<void()> m_onQuit;
    QObject m_context;
    QTimer m_watch;
    struct Seen {
        int state;
        int error;
    };
    std::map<const void*, Seen> m_seen;
};
