// tovrel-node: one node without a screen.
//
//   tovrel-node [--data-dir DIR] [--listen] [--json] [--web [ADDRESS:]PORT]
//               [--port-mapping on|off]
//               | --help | --version
//
// Commands come from standard input, one per line (`help` lists them); what
// happens is printed, one event per line (JSON objects with --json). The end
// of input leaves the node running; `quit`, SIGINT or SIGTERM stop it in the
// node's normal order (settings and lists saved, list folder removed) with
// exit code 0. A wrong command line ends it with exit code 2; a data folder
// that another program runs on, with exit code 3. With --web the node also
// serves its web page (CWebServer) on ADDRESS (127.0.0.1 unless given).
#include "app/CDataFolderLock.h"
#include "app/DataFolder.h"
#include "app/ProgramVersion.h"
#include "app/RunningNode.h"
#include "console/CHeadlessHost.h"
#include "platform/FileSystem.h"
#include "platform/ProcessLimits.h"
#include "platform/SignalWatcher.h"
#include "platform/Timer.h"
#include "web/CWebServer.h"
#include "web/WebAccess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

enum class Parsed { Run, Exit };

struct WebOption {
    bool on = false;
    QHostAddress address{QHostAddress::LocalHost};
    std::uint16_t port = 0;
};

// "[ADDRESS:]PORT", the address an IP literal ("[::1]:8080" for IPv6).
bool ParseWeb(const QString& text, WebOption& web) {
    QString address;
    QString port = text;
    const qsizetype colon = text.lastIndexOf(':');
    if (colon >= 0) {
        address = text.left(colon);
        port = text.mid(colon + 1);
        if (address.startsWith('[') && address.endsWith(']'))
            address = address.mid(1, address.size() - 2);
        if (!web.address.setAddress(address))
            return false;
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    web.on = true;
    web.port = static_cast<std::uint16_t>(number);
    return true;
}

// Reads the command line into `dataDir`, `listen`, `json`, `web` and
// `portMapping` (-1 when not given, else 0 or 1). On --help or --version the
// text is printed and `code` is 0; on a mistake it is reported and `code` is 2.
Parsed ParseArguments(const QCoreApplication& app, std::string& dataDir, bool& listen, bool& json,
                      WebOption& web, int& portMapping, int& code) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "One node without a screen: commands from standard input, one event per line out.");
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption dataDirOption(
        "data-dir", "The node's data folder (made when missing); by default the program's folder.",
        "DIR");
    const QCommandLineOption listenOption("listen", "Wait for other nodes from the start.");
    const QCommandLineOption jsonOption("json", "Print every event as one JSON object.");
    const QCommandLineOption webOption(
        "web", "Serve the web page on [ADDRESS:]PORT (127.0.0.1 unless an address is given).",
        "[ADDRESS:]PORT");
    const QCommandLineOption portMappingOption(
        "port-mapping",
        "Ask the home gateway to forward the node's port (UPnP, NAT-PMP): on or off; kept in the "
        "settings.",
        "on|off");
    parser.addOptions({dataDirOption, listenOption, jsonOption, webOption, portMappingOption});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "tovrel-node: %s\n%s", qPrintable(parser.errorText()),
                     qPrintable(parser.helpText()));
        code = 2;
        return Parsed::Exit;
    }
    if (parser.isSet(helpOption) || parser.isSet(versionOption)) {
        std::fputs(qPrintable(parser.isSet(helpOption)
                                  ? parser.helpText()
                                  : app.applicationName() + " " + app.applicationVersion() + "\n"),
                   stdout);
        code = 0;
        return Parsed::Exit;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tovrel-node: unexpected argument: %s\n",
                     qPrintable(parser.positionalArguments().first()));
        code = 2;
        return Parsed::Exit;
    }
    dataDir = parser.value(dataDirOption).toStdString();
    if (parser.isSet(dataDirOption) && dataDir.empty()) {
        std::fprintf(stderr, "tovrel-node: --data-dir needs a folder\n");
        code = 2;
        return Parsed::Exit;
    }
    if (parser.isSet(webOption) && !ParseWeb(parser.value(webOption), web)) {
        std::fprintf(stderr, "tovrel-node: --web needs [ADDRESS:]PORT, not %s\n",
                     qPrintable(parser.value(webOption)));
        code = 2;
        return Parsed::Exit;
    }
    if (parser.isSet(portMappingOption)) {
        const QString value = parser.value(portMappingOption);
        if (value != "on" && value != "off") {
            std::fprintf(stderr, "tovrel-node: --port-mapping needs on or off, not %s\n",
                         qPrintable(value));
            code = 2;
            return Parsed::Exit;
        }
        portMapping = value == "on" ? 1 : 0;
    }
    listen = parser.isSet(listenOption);
    json = parser.isSet(jsonOption);
    return Parsed::Run;
}

} // namespace

int main(int argc, char** argv) {
    platform::BlockStopSignals();
    // A file-size limit makes a write fail (the transfer reports it) rather
    // than end the node.
    std::signal(SIGXFSZ, SIG_IGN);
    // Every connection and open file takes a descriptor: a serving node may
    // use as many as the system lets it.
    platform::RaiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    // Watch for the stop signals before anything else, so a signal that comes
    // while the node starts still stops it in order once the loop runs.
    platform::SignalWatcher stopSignals;
    QObject::connect(&stopSignals, &platform::SignalWatcher::Received, &app,
                     [] { QCoreApplication::quit(); });

    QCoreApplication::setApplicationName("tovrel-node");
    QCoreApplication::setApplicationVersion(
        QString::fromStdString(GetFileVersionText(platform::ProgramFilePath())));
    std::string dataDir;
    bool listen = false;
    bool json = false;
    WebOption webOption;
    int portMapping = -1;
    int code = 0;
    if (ParseArguments(app, dataDir, listen, json, webOption, portMapping, code) == Parsed::Exit)
        return code;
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
    auto node = std::make_unique<RunningNode>(*folder);
    auto host = std::make_unique<CHeadlessHost>(node->Actions(), json);
    if (portMapping >= 0)
        host->Actions().Settings().SetPortMapping(portMapping == 1);
    host->Start(listen, STDIN_FILENO, [] { QCoreApplication::quit(); });
    platform::QtTimers webTimers;
    std::unique_ptr<CWebServer> web;
    if (webOption.on) {
        error.clear();
        auto token = web::LoadOrMakeToken(*folder, error);
        web = token ? std::make_unique<CWebServer>(host->Actions(), *token, webTimers, *folder)
                    : nullptr;
        if (!web || !web->Listen(webOption.address, webOption.port, error)) {
            std::fprintf(stderr, "tovrel-node: the web page cannot be served: %s\n", error.c_str());
            host->Stop();
            return 1;
        }
        QString shown = webOption.address.toString();
        if (webOption.address.protocol() == QAbstractSocket::IPv6Protocol)
            shown = "[" + shown + "]";
        using Out = CConsoleOutput;
        // Where the token is, never the token: the output goes to logs and
        // journals that others may read.
        host->Output().Emit(
            "web-page",
            {Out::Utf8("url", QString("http://%1:%2/").arg(shown).arg(web->Port()).toStdString()),
             Out::Utf8("token-file", *folder + "web-token")});
        if (!webOption.address.isLoopback())
            host->Output().Emit(
                "warning", {Out::Utf8("text", "the web page is served beyond this machine without "
                                              "encryption; put a TLS proxy in front of it")});
    }
    code = app.exec();
    web.reset();
    host->Stop();
    host.reset();
    node.reset();
    return code;
}
