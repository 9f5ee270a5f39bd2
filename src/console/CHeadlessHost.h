#pragma once
// The host of a node without a screen: it plays the pages' part (start-up and
// close-down work, the one-second and thirty-second timers run by the hub),
// takes commands from standard input, one per line (CHeadlessCommands), and
// prints what happens (CHeadlessPrinter): the tables the pages show, and
// what changed in transfers and connections after each of the engine's
// once-a-second passes (CChangeReporter).
#include "app/CNodeActions.h"
#include "console/CChangeReporter.h"
#include "console/CConsoleOutput.h"
#include "console/CHeadlessCommands.h"
#include "console/CHeadlessPrinter.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class LineReader;
}

class CHeadlessHost {
public:
    CHeadlessHost(CNodeActions& actions, bool json, std::FILE* out = stdout);
    ~CHeadlessHost();

    // Starts the node (listening at once with `listen`) and reads commands
    // from `inputFd` (none when negative). `onQuit` runs when the user asks
    // to stop. A listening port that cannot be opened is reported.
    void Start(bool listen, int inputFd, std::function<void()> onQuit);
    // The close-down work of the pages.
    void Stop();
    // Runs one command line (also used by tests).
    void Execute(const std::string& line) { m_commands.Execute(line); }
    // Prints the changes of transfers and connections since the last call.
    void ReportChanges() { m_reporter.Report(); }
    // The page actions of the node.
    CNodeActions& Actions() { return m_actions; }
    CConsoleOutput& Output() { return m_out; }

private:
    CNodeActions& m_actions;
    CConsoleOutput m_out;
    CHeadlessPrinter m_print;
    CChangeReporter m_reporter;
    CHeadlessCommands m_commands;
    std::unique_ptr<platform::LineReader> m_input;
    int m_watch = 0; // the watch of the views while started
};
