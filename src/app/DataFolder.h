#pragma once
// The node's data folder (the "program folder"): every file of a node lies in
// it. It is the folder of the running program file unless the command line
// names one with --data-dir DIR. Tests, benchmarks and several nodes on one
// machine always name their own.
#include <optional>
#include <string>

// The folder as an absolute CP932 path ending in "/", created when missing;
// nullopt (with `error` set) when it cannot be made or written in CP932.
std::optional<std::string> ResolveDataFolder(const std::string& dataDirArg, std::string& error);
