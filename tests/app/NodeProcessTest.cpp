// The headless node as a process: it starts on an empty folder, stops in its
// normal order on SIGTERM and SIGINT, and keeps its port mapped by the home
// gateway while it listens.
#include "support/NodeProcess.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/FakeGateways.h"
#include "support/FolderWatch.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// What one signalled run came to: whether the process ended within the wait, and its exit code,
// which stays at -1 unless it exited normally.
struct Stopped {
    bool finished = false;
    int exitCode = -1;
};

// Starts the node binary on the folder and waits for Output and UpList to exist as the sign that
// startup is done before sending the signal; a process that has not ended after ten seconds is
// killed, so no run leaves a process behind.
Stopped RunAndStop(const std::string& folder, int signalNumber) {
    QProcess node;
    node.start(TOVREL_NODE_PATH, {"--data-dir", QString::fromStdString(folder)});
    EXPECT_TRUE(node.waitForStarted(10000));
    EXPECT_TRUE(WaitUntil(
        [&] { return DirExists(folder + "/Output") && DirExists(folder + "/UpList"); }, 10000));
    ::kill(static_cast<pid_t>(node.processId()), signalNumber);
    Stopped result;
    result.finished = node.waitForFinished(10000);
    // exitCode() only has a meaning after a normal exit; a crash gives -1, which fails the
    // callers' check for 0.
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
    // A normal stop removes this run's UpList folder.
    EXPECT_FALSE(PathExists(folder + "/UpList"));
    // A new data folder takes a free port above 1023 (one only root may use
    // would leave a new user unreachable); the rest are the defaults.
    const std::string settings = ReadBytes(folder + "/Setting.ini");
    const std::size_t at = settings.find("FILE_PORT=");
    ASSERT_NE(at, std::string::npos) << settings;
    // at + 10 skips the ten characters of FILE_PORT=, and stoi reads the digits up to the CR that
    // follows.
    const int port = std::stoi(settings.substr(at + 10));
    EXPECT_GT(port, 1023);
    EXPECT_LT(port, 32768) << "below the range of outgoing connections";
    // Only the port varies between runs; every other key is compared byte for byte, and the client
    // folder is the data folder's Output.
    EXPECT_EQ(settings, "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(port) +
                            "\r\nLINENUM=5\r\nPORT0=0\r\nNICKNAME=\r\nLINESPEED="
                            "5000000\r\nINTICNT=0\r\n"
                            "[SET_CLIENT]\r\nFOLDER=" +
                            folder + "/Output\r\nLINENUM=5\r\nLINESPEED=5000000\r\n");
}

TEST(NodeProcess, WithoutASystemBusItSaysNothingIsFoundNearbyAndWorksOn) {
    TempFolder dir;
    const std::string folder = dir / "x";
    const int port = FreePort();
    WriteNodeSettings(folder, port, "alone", 1000000);
    // The system bus address points at a path inside the temporary folder that nothing creates, so
    // connecting to it fails and the node reports that there is no system bus.
    NodeProcess node(folder, true,
                     "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir.Path() + "none");
    ASSERT_TRUE(node.WaitFor("nearby-unavailable", nullptr, 10000)) << node.Dump();
    EXPECT_EQ(node.last.value("reason").toString(), "no system bus");
    // Asked for nearby nodes, it still answers: the state is unavailable, and an end event closes
    // the nearby table.
    node.Send("nearby");
    ASSERT_TRUE(node.WaitFor("nearby-state")) << node.Dump();
    EXPECT_EQ(node.last.value("state").toString(), "unavailable");
    ASSERT_TRUE(
        node.WaitFor("end", [](const QJsonObject& e) { return e.value("table") == "nearby"; }));
    // The rest works as before: it listens and answers.
    node.Send("status");
    ASSERT_TRUE(node.WaitFor("status")) << node.Dump();
    // Listening is unaffected by the missing bus.
    EXPECT_EQ(node.last.value("listening").toInt(), 1);
    int exitCode = -1;
    ASSERT_TRUE(node.Quit(exitCode));
    EXPECT_EQ(exitCode, 0);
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
    // The fake gateway's address reaches the child through TOVREL_GATEWAY, so every mapping
    // request lands in this process.
    FakeUpnpGateway gateway;
    TempFolder dir;
    const int port = FreePort();
    WriteNodeSettings(dir.Path(), port, "mapper", 5000000);
    NodeProcess node(dir.Path(), true, "export TOVREL_GATEWAY=upnp:" + gateway.Url());
    // The first mapping must be for the listening port itself, made by UPnP, report the fake
    // gateway's outside address and carry no warning.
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
    // The choice is kept in its own section of Setting.ini, so a later start sees it.
    EXPECT_NE(ReadBytes(dir / "Setting.ini").find("[TOVREL_PORT_MAPPING]\r\nENABLED=0"),
              std::string::npos);
    node.Send("set port-mapping on");
    ASSERT_TRUE(node.WaitFor("port-mapped")) << node.Dump();
    // A value other than on or off is answered with an error.
    node.Send("set port-mapping maybe");
    ASSERT_TRUE(node.WaitFor("error|message")) << node.Dump();

    ::kill(static_cast<pid_t>(node.Pid()), SIGTERM);
    ASSERT_TRUE(node.WaitFor("stopped")) << node.Dump();
    // On SIGTERM the mapping is removed before the node stops, and the gateway's table empties.
    EXPECT_TRUE(node.Seen("port-unmapped"));
    EXPECT_TRUE(WaitUntil([&] { return gateway.Mappings().empty(); }));
}

TEST(NodeProcess, SaysWhyNoMappingCameOfItAndAsksNothingWhenTurnedOff) {
    FakeUpnpGateway gateway;
    // The fake refuses every mapping with error 606; the reason the node gives must carry both the
    // code and its text.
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
    // The number of mapping requests so far; the second run must not add to it.
    const int asked = gateway.AddCount();
    {
        // --port-mapping off: the gateway hears nothing, and it is kept.
        NodeProcess node(dir.Path(), true,
                         "export TOVREL_GATEWAY=upnp:" + gateway.Url() +
                             "; set -- \"$@\" --port-mapping off");
        // The shell line appends --port-mapping off to the node's arguments, so this run starts
        // with mapping off and the settings report it.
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
    // No new mapping request: with mapping off the gateway is never asked.
    EXPECT_EQ(gateway.AddCount(), asked);
}

namespace {

// Setting.ini as a node writes it: both sections with every key, CR LF.
bool WholeSettings(const std::string& bytes) {
    // The server section is taken up to and including the CR LF before [SET_CLIENT], and the rest
    // starts at that CR LF, so each key is searched with a CR LF in front and in its own section;
    // LINENUM= and LINESPEED= occur in both and must be found in each.
    const std::size_t client = bytes.find("\r\n[SET_CLIENT]\r\n");
    if (bytes.rfind("[SET_SERVER]\r\n", 0) != 0 || client == std::string::npos)
        return false;
    const std::string server = bytes.substr(0, client + 2);
    const std::string rest = bytes.substr(client);
    for (const char* key :
         {"FILE_PORT=", "LINENUM=", "PORT0=", "NICKNAME=", "LINESPEED=", "INTICNT="}) {
        if (server.find(std::string("\r\n") + key) == std::string::npos)
            return false;
    }
    for (const char* key : {"FOLDER=", "LINENUM=", "LINESPEED="}) {
        if (rest.find(std::string("\r\n") + key) == std::string::npos)
            return false;
    }
    // A file cut short in its last line has no final CR LF and fails here.
    return bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
}

} // namespace

// quit saves the settings in one whole-file write, whatever came before.
TEST(NodeProcess, QuitWritesTheSettingsFileOnce) {
    struct Case {
        const char* name;
        bool existing;       // a Setting.ini from an earlier run
        const char* command; // sent before quit (it may save by itself)
    };
    const Case cases[] = {
        {"fresh folder", false, "status"},
        {"earlier settings, a nickname set", true, "set nickname changed"},
        {"earlier settings, a cap set", true, "set download-cap 300000"},
    };
    // Each case gets a fresh folder; draining before quit throws away events of saves that the
    // command made by itself, so only quit's save is counted.
    for (const Case& c : cases) {
        TempFolder dir;
        if (c.existing)
            WriteNodeSettings(dir.Path(), FreePort(), "before", 1000000);
        NodeProcess node(dir.Path(), false);
        ASSERT_TRUE(node.Answers()) << c.name;
        node.Send(c.command);
        ASSERT_TRUE(node.Answers()) << c.name;
        FolderWatch watch(dir.Path());
        ASSERT_TRUE(watch.Ok());
        watch.Drain("Setting.ini");
        int exitCode = -1;
        ASSERT_TRUE(node.Quit(exitCode)) << c.name;
        EXPECT_EQ(exitCode, 0) << c.name;
        watch.Drain("Setting.ini");
        // Exactly one rename onto Setting.ini and no write into it: the save writes the whole file
        // elsewhere and renames it into place.
        EXPECT_EQ(watch.RenamesOnto(), 1) << c.name;
        EXPECT_EQ(watch.WritesInPlace(), 0) << c.name << ": never written in place";
        EXPECT_TRUE(WholeSettings(ReadBytes(dir / "Setting.ini"))) << c.name;
    }
}

// A node killed at any moment while it saves leaves either no settings file
// (it had none) or a whole one, never one with keys missing.
TEST(NodeProcess, KilledWhileSavingLeavesTheSettingsFileWhole) {
    int whole = 0;
    // Forty rounds with a delay of 250 microseconds times the round number, from 0 up to 9750
    // microseconds after the commands go out.
    for (int round = 0; round < 40; ++round) {
        TempFolder dir;
        NodeProcess node(dir.Path(), false);
        ASSERT_TRUE(WaitUntil([&] { return DirExists(dir / "Output"); }, 10000)) << round;
        std::string lines;
        for (int i = 0; i < 20; ++i)
            lines += "set nickname n" + std::to_string(i) + "\nset download-lines " +
                     std::to_string(1 + i % 5) + "\n";
        // Twenty nickname changes and twenty line-count changes cycling 1 to 5, then quit, all in
        // one write, so saves follow one another quickly.
        node.Send(lines + "quit");
        // Each round kills a little later, so the kills fall all over the saves.
        std::this_thread::sleep_for(std::chrono::microseconds(250 * round));
        ::kill(static_cast<pid_t>(node.Pid()), SIGKILL);
        node.Kill();
        const std::string path = dir / "Setting.ini";
        // A kill before the first save leaves no file at all, which is allowed and not counted.
        if (!PathExists(path))
            continue;
        const std::string bytes = ReadBytes(path);
        EXPECT_TRUE(WholeSettings(bytes)) << "round " << round << ":\n" << bytes;
        ++whole;
    }
    // If no round ever reached a save, the rounds above checked nothing.
    EXPECT_GT(whole, 0) << "no round got as far as a save";
}
