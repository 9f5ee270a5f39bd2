// tovrel-node: one node without a screen.
//
//   tovrel-node [--data-dir DIR]
//
// It runs until SIGINT or SIGTERM, then stops in the node's normal order
// (settings saved, list folder removed) and exits 0.
#include "app/CNode.h"
#include "app/DataFolder.h"
#include "platform/SignalWatcher.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>

namespace {

int Usage(const char* error) {
    if (error)
        std::fprintf(stderr, "tovrel-node: %s\n", error);
    std::fprintf(stderr, "usage: tovrel-node [--data-dir DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    platform::BlockStopSignals();
    QCoreApplication app(argc, argv);
    // Watch for the stop signals before anything else, so a signal that comes
    // while the node starts still stops it in order once the loop runs.
    platform::SignalWatcher stopSignals;
    QObject::connect(&stopSignals, &platform::SignalWatcher::Received, &app,
                     [] { QCoreApplication::quit(); });
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc)
            dataDir = argv[++i];
        else if (arg == "--help" || arg == "-h") {
            Usage(nullptr);
            return 0;
        } else
            return Usage(("unknown argument: " + arg).c_str());
    }
    std::string error;
    auto folder = ResolveDataFolder(dataDir, error);
    if (!folder) {
        std::fprintf(stderr, "tovrel-node: %s\n", error.c_str());
        return 1;
    }
    auto node = std::make_unique<CNode>(*folder);
    int code = app.exec();
    node.reset();
    return code;
}
