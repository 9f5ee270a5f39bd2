// tovrel-node: one node without a screen.
//
//   tovrel-node [--data-dir DIR] [--listen] [--json]
//
// Commands come from standard input, one per line (`help` lists them); what
// happens is printed, one event per line (JSON objects with --json). The end
// of input leaves the node running; `quit`, SIGINT or SIGTERM stop it in the
// node's normal order (settings and lists saved, list folder removed) with
// exit code 0.
#include "app/CDataFolderLock.h"
#include "app/CHeadlessHost.h"
#include "app/CNode.h"
#include "app/DataFolder.h"
#include "platform/SignalWatcher.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

int Usage(std::FILE* to, const char* error) {
    if (error)
        std::fprintf(stderr, "tovrel-node: %s\n", error);
    std::fprintf(to, "usage: tovrel-node [--data-dir DIR] [--listen] [--json]\n");
    return error ? 2 : 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::BlockStopSignals();
    // A file-size limit makes a write fail (the transfer reports it) rather
    // than end the node.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    // Watch for the stop signals before anything else, so a signal that comes
    // while the node starts still stops it in order once the loop runs.
    platform::SignalWatcher stopSignals;
    QObject::connect(&stopSignals, &platform::SignalWatcher::Received, &app,
                     [] { QCoreApplication::quit(); });

    std::string dataDir;
    bool listen = false;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc)
            dataDir = argv[++i];
        else if (arg == "--listen")
            listen = true;
        else if (arg == "--json")
            json = true;
        else if (arg == "--help" || arg == "-h")
            return Usage(stdout, nullptr);
        else
            return Usage(stderr, ("unknown argument: " + arg).c_str());
    }
    std::string error;
    auto folder = ResolveDataFolder(dataDir, error);
    if (!folder) {
        std::fprintf(stderr, "tovrel-node: %s\n", error.c_str());
        return 1;
    }
    CDataFolderLock lock(*folder);
    if (!lock.TryLock()) {
        std::fprintf(stderr, "tovrel-node: %s\n", lock.FailureText().c_str());
        return 3;
    }
    auto node = std::make_unique<CNode>(*folder);
    auto host = std::make_unique<CHeadlessHost>(*node, json);
    host->Start(listen, STDIN_FILENO, [] { QCoreApplication::quit(); });
    int code = app.exec();
    host->Stop();
    host.reset();
    node.reset();
    return code;
}
