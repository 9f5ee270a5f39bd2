// The headless node as a process: it starts on an empty folder, and stops in
// its normal order on SIGTERM and SIGINT.
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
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
    EXPECT_EQ(ReadBytes(folder + "/Setting.ini"),
              "[SET_SERVER]\r\nFILE_PORT=100\r\nLINENUM=5\r\nPORT0=0\r\nNICKNAME=\r\nLINESPEED="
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
