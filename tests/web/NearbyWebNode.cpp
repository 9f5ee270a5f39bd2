// web_nearby_node: tovrel-node's headless node and web page with a DNS-SD
// responder the caller answers for, so a browser test can see nodes nearby
// on the page without a responder on the machine or anything leaving
// loopback (tests/browser/nearby_page_test.py).
//
//   web_nearby_node DATA-DIR
//
// It listens on the node's port and serves the web page on 127.0.0.1 (a
// port the system picks), printing --json events as tovrel-node does
// ("web-page" names the address and the token's file). Lines on standard
// input are the node's commands, except these, which the responder reports:
//
//   found NAME ADDRESS PORT NICKNAME...   a node seen (the nickname to the line's end)
//   lost NAME                             that node gone
//   unavailable REASON...                 the responder gone
//   available                             the responder back
#include "app/RunningNode.h"
#include "console/CHeadlessHost.h"
#include "platform/LineReader.h"
#include "platform/Timer.h"
#include "support/FakeResponder.h"
#include "web/CWebServer.h"
#include "web/WebAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Reports one line of the responder's; false when the line is none of its.
bool Respond(FakeResponder::Shared& responder, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    std::string name;
    in >> verb;
    if (!responder.started)
        return false;
    const nearby::SightingKey key{1, 0, ""};
    if (verb == "found") {
        std::string address;
        int port = 0;
        in >> name >> address >> port;
        std::string nickname;
        std::getline(in >> std::ws, nickname);
        nearby::SightingKey seen = key;
        seen.name = name;
        responder.events.resolved(
            seen, FakeResolution(name, address, port, {"nick=" + nickname, "version=1.02"}, "lo"));
        return true;
    }
    if (verb == "lost") {
        in >> name;
        nearby::SightingKey seen = key;
        seen.name = name;
        responder.events.removed(seen);
        return true;
    }
    if (verb == "unavailable") {
        std::string reason;
        std::getline(in >> std::ws, reason);
        responder.events.state(nearby::Responder::State::Unavailable, reason);
        return true;
    }
    if (verb == "available") {
        responder.events.state(nearby::Responder::State::Running, "");
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_nearby_node DATA-DIR\n");
        return 2;
    }
    const std::string folder =
        QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toStdString() + "/";
    RunningNode node(folder);
    FakeResponder::Shared responder;
    node.Actions().Nearby().UseResponder(std::make_unique<FakeResponder>(responder));
    CHeadlessHost host(node.Actions(), true);
    host.Start(true, -1, [] { QCoreApplication::quit(); });
    node.Actions().Nearby().Start();
    responder.events.state(nearby::Responder::State::Running, "");

    platform::QtTimers timers;
    std::string error;
    const auto token = web::LoadOrMakeToken(folder, error);
    if (!token) {
        std::fprintf(stderr, "web_nearby_node: %s\n", error.c_str());
        return 1;
    }
    CWebServer web(node.Actions(), *token, timers, folder);
    if (!web.Listen(QHostAddress::LocalHost, 0, error)) {
        std::fprintf(stderr, "web_nearby_node: %s\n", error.c_str());
        return 1;
    }
    host.Output().Emit(
        "web-page",
        {CConsoleOutput::Utf8("url", "http://127.0.0.1:" + std::to_string(web.Port()) + "/"),
         CConsoleOutput::Utf8("token-file", folder + "web-token")});

    platform::LineReader input(STDIN_FILENO);
    input.onLine = [&](const std::string& line) {
        if (!Respond(responder, line))
            host.Execute(line);
    };
    input.onEnd = [] { QCoreApplication::quit(); };
    const int code = QCoreApplication::exec();
    host.Stop();
    return code;
}
