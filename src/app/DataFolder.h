#pragma once
// The node's data folder (the "program folder"): every file of a node lies in
// it. It is the folder of the running program file unless the command line
// names one with --data-dir DIR. An installed program, whose folder the user
// cannot write, keeps its data in the per-user data folder instead
// (~/.local/share/tovrel), shared by tovrel and tovrel-node. Tests,
// benchmarks and several nodes on one machine always name their own.
#include <optional>
#include <string>

// The folder as an absolute CP932 path ending in "/", created when missing;
// nullopt (with `error` set) when it cannot be made or written in CP932.
std::optional<std::string> ResolveDataFolder(const std::string& dataDirArg, std::string& error);

// The folder used without --data-dir: `programFolder` (CP932) when it can be
// written, else the per-user data folder.
std::string DefaultDataFolder(const std::string& programFolder);

// The per-user data folder (CP932, no trailing "/"): the application data
// location of the desktop program, ~/.local/share/tovrel.
std::string PerUserDataFolder();
