#pragma once
// The commands of the headless node, one per input line: each checks what was
// typed (indices, numbers, CP932 texts), calls the page action and has the
// printer show the result. `help` lists them.
#include "app/CNodeActions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CHeadlessPrinter;

class CHeadlessCommands {
public:
    CHeadlessCommands(CNodeActions& actions, CHeadlessPrinter& print);

    // Runs one command line. A line with a control character other than a
    // tab (which separates words) is refused whole.
    void Execute(const std::string& line);
    // Runs when the user asks to stop.
    std::function<void()> onQuit;
    // Holds (true) or lets go (false) the lines typed after this one. Where it
    // is set, the commands that scan the shared folders scan them on a worker
    // with the input held, so the node goes on serving and the next line sees
    // the new list; where it is not (the web page, which wants the answer at
    // once), they scan on this thread.
    std::function<void(bool)> holdInput;

    // A whole number typed at the command line, from `min` to `max`; on junk,
    // overflow or a number outside the range, nullopt with `error` saying so.
    static std::optional<std::int64_t> ReadNumber(std::string_view text, std::int64_t min,
                                                  std::int64_t max, std::string& error);

private:
    using Args = const std::vector<std::string>&;
    using Rest = const std::string&;
    struct Command {
        const char* name;
        const char* usage;
        const char* help;
        std::function<void(Args, Rest rest)> run;
    };

    void DefineCommands();
    // An index below `size` from args[at], or an error printed.
    bool Index(Args args, std::size_t at, std::size_t size, std::size_t& index);
    // A number from `min` to `max`, or an error printed.
    bool Number(const std::string& text, std::int64_t min, std::int64_t max, const char* what,
                int& value);
    // Every argument as an index (a whole number from 0), or an error printed.
    bool Indices(Args args, std::vector<std::size_t>& indices);
    // A text typed (UTF-8) as CP932; an error printed when CP932 cannot hold
    // it or it holds a control character.
    bool Cp932Arg(const std::string& utf8, std::string& cp932);
    // A node's address from args[at]: "host:port" or "[address]:port" in one
    // word, or a host (an IPv6 address with or without brackets) and a port
    // in two. `next` is the index of the word after it. False with an error
    // printed (`usage` when words are missing).
    bool HostPortArgs(Args args, std::size_t at, const char* usage, std::string& host, int& port,
                      std::size_t& next);
    // Rebuilds the shared list (see holdInput), then shows the shares.
    void RebuildShareThenShow();
    void ShowResults(const std::string& keyword);
    void Download(Args args);
    void DownloadFolder(Args args, Rest rest);
    void Continue(Args args);
    void Set(Args args, Rest rest);
    void AddLink(const std::string& text);

    CNodeActions& m_actions;
    CHeadlessPrinter& m_print;
    std::vector<Command> m_commands;
    std::vector<CSearchActions::SearchHit> m_results;
    // Gone with the commands: work they left running checks it first.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
