// The headless node as a process: it starts on an empty folder, stops in its
// normal order on SIGTERM and SIGINT, and keeps its port mapped by the home
// gateway while it listens.
#include "support/NodeProcess.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/FakeGateways.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct Stopped {
    bool finished = false;
    int exitCode = -1;
};

Stopped RunAndStop(const std::string& folder, int signalNumber) {
    QProcess node;
    node.start(TOVREL_NODE_PATH, {"--data-dir", QString::fromStdString(folder)});
    EXPECT_TRUE(node.waitForStarted(10000));
    EXPECT_TRUE(WaitUntil(
        [&] { return DirExists(folder + "/Output") && DirExists(folder + "/UpList"); }, 10000));
    ::kill(static_cast<pid_t>(node.processId()), signalNumber);
    Stopped result;
    result.finished = node.waitForFinished(10000);
    result.exitCode = node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1;
    if (!result.finished)
        node.kill();
    return result;
}

} // namespace

TEST(NodeProcess, StartsOnAnEmptyFolderAndStopsCleanlyOnSigterm) {
    TempFolder dir;
    const std::string folder = dir / "x";
    Stopped stopped = RunAndStop(folder, SIGTERM);
    ASSERT_TRUE(stopped.finished);
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_FALSE(PathExists(folder + "/UpList"));
    // A new data folder takes a free port above 1023 (one only root may use
    // would leave a new user unreachable); the rest are the defaults.
    const std::string settings = ReadBytes(folder + "/Setting.ini");
    const std::size_t at = settings.find("FILE_PORT=");
    ASSERT_NE(at, std::string::npos) << settings;
    const int port = std::stoi(settings.substr(at + 10));
    EXPECT_GT(port, 1023);
    EXPECT_LT(port, 32768) << "below the range of outgoing connections";
    EXPECT_EQ(settings, "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(port) +
                            "\r\nLINENUM=5\r\nPORT0=0\r\nNICKNAME=\r\nLINESPEED="
                            "5000000\r\nINTICNT=0\r\n"
                            "[SET_CLIENT]\r\nFOLDER=" +
                            folder + "/Output\r\nLINENUM=5\r\nLINESPEED=5000000\r\n");
}

TEST(NodeProcess, SigintStopsItToo) {
    TempFolder dir;
    Stopped stopped = RunAndStop(dir / "y", SIGINT);
    ASSERT_TRUE(stopped.finished);
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_TRUE(PathExists(dir / "y/Setting.ini"));
}

TEST(NodeProcess, RefusesUnknownArguments) {
    QProcess node;
    node.start(TOVREL_NODE_PATH, {"--no-such-flag"});
    ASSERT_TRUE(node.waitForFinished(10000));
    EXPECT_EQ(node.exitCode(), 2);
}

TEST(NodeProcess, CommandLineMistakesAreReportedAndHelpAndVersionAnswer) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* out;    // in standard output
        const char* errors; // in standard error
    };
    const Case cases[] = {
        {{"--data-dir"}, 2, "", "Missing value after '--data-dir'"},
        {{"--data-dir", ""}, 2, "", "--data-dir needs a folder"},
        {{"--listen", "stray"}, 2, "", "unexpected argument: stray"},
        {{"--help"}, 0, "--listen", ""},
        {{"--version"}, 0, "tovrel-node 1.00", ""},
    };
    for (const Case& c : cases) {
        QProcess node;
        node.start(TOVREL_NODE_PATH, c.args);
        ASSERT_TRUE(node.waitForFinished(10000)) << c.args.join(' ').toStdString();
        EXPECT_EQ(node.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_NE(node.readAllStandardOutput().toStdString().find(c.out), std::string::npos)
            << c.args.join(' ').toStdString();
        EXPECT_NE(node.readAllStandardError().toStdString().find(c.errors), std::string::npos)
            << c.args.join(' ').toStdString();
    }
}

// The node asks the home gateway to forward its port while it listens, says
// what came of it, and removes the mapping when told to and when it stops.
TEST(NodeProcess, MapsItsPortWhileItListensAndRemovesTheMappingWhenItStops) {
    FakeUpnpGateway gateway;
    TempFolder dir;
    const int port = FreePort();
    WriteNodeSettings(dir.Path(), port, "mapper", 5000000);
    NodeProcess node(dir.Path(), true, "export TOVREL_GATEWAY=upnp:" + gateway.Url());
    ASSERT_TRUE(node.WaitFor("port-mapped", [&](const QJsonObject& e) {
        return e["external-port"].toInt() == port && e["method"] == "UPnP" &&
               e["address"] == "198.51.100.20" && !e.contains("warning");
    })) << node.Dump();
    node.Send("status");
    ASSERT_TRUE(node.WaitFor("status", [&](const QJsonObject& e) {
        return e["mapping"] == "mapped" && e["external-port"].toInt() == port;
    })) << node.Dump();

    // The settings are printed at once; the gateway's answer comes after.
    node.Send("set port-mapping off");
    ASSERT_TRUE(
        node.WaitFor("settings", [](const QJsonObject& e) { return e["port-mapping"] == "off"; }));
    ASSERT_TRUE(node.WaitFor("port-unmapped")) << node.Dump();
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_NE(ReadBytes(dir / "Setting.ini").find("[TOVREL_PORT_MAPPING]\r\nENABLED=0"),
              std::string::npos);
    node.Send("set port-mapping on");
    ASSERT_TRUE(node.WaitFor("port-mapped")) << node.Dump();
    node.Send("set port-mapping maybe");
    ASSERT_TRUE(node.WaitFor("error|message")) << node.Dump();

    ::kill(static_cast<pid_t>(node.Pid()), SIGTERM);
    ASSERT_TRUE(node.WaitFor("stopped")) << node.Dump();
    EXPECT_TRUE(node.Seen("port-unmapped"));
    EXPECT_TRUE(WaitUntil([&] { return gateway.Mappings().empty(); }));
}

TEST(NodeProcess, SaysWhyNoMappingCameOfItAndAsksNothingWhenTurnedOff) {
    FakeUpnpGateway gateway;
    gateway.Set([](auto& b) { b.refuseWith = 606; });
    TempFolder dir;
    WriteNodeSettings(dir.Path(), FreePort(), "refused", 5000000);
    {
        NodeProcess node(dir.Path(), true, "export TOVREL_GATEWAY=upnp:" + gateway.Url());
        ASSERT_TRUE(node.WaitFor("port-mapping-failed", [](const QJsonObject& e) {
            return e["reason"] == "the gateway refused: 606 Action not authorized";
        })) << node.Dump();
        node.Send("status");
        ASSERT_TRUE(node.WaitFor("status", [](const QJsonObject& e) {
            return e["mapping"] == "failed" &&
                   e["reason"].toString().startsWith("the gateway refused");
        })) << node.Dump();
        int code = -1;
        ASSERT_TRUE(node.Quit(code));
    }
    const int asked = gateway.AddCount();
    {
        // --port-mapping off: the gateway hears nothing, and it is kept.
        NodeProcess node(dir.Path(), true,
                         "export TOVREL_GATEWAY=upnp:" + gateway.Url() +
                             "; set -- \"$@\" --port-mapping off");
        node.Send("settings");
        ASSERT_TRUE(node.WaitFor("settings", [](const QJsonObject& e) {
            return e["port-mapping"] == "off";
        })) << node.Dump();
        node.Send("status");
        ASSERT_TRUE(
            node.WaitFor("status", [](const QJsonObject& e) { return e["mapping"] == "off"; }));
        int code = -1;
        ASSERT_TRUE(node.Quit(code));
    }
    EXPECT_EQ(gateway.AddCount(), asked);
}
