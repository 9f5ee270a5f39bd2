// The desktop program's start: what it does to its data folder, its title,
// and one program per data folder (a second start hands over to the first,
// tovrel-node refuses, a lock left by a crashed program is taken over).
#include "app/CDataFolderLock.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/NodeProcess.h"
#include "support/TempFolder.h"
#include "ui/CFrontChannel.h"
#include "window/CMainFrame.h"
#include "window/CTovrelWindowApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QProcess>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every file of a folder tree with its bytes.
std::map<QString, QByteArray> Snapshot(const std::string& folder) {
    std::map<QString, QByteArray> files;
    QDir root(QString::fromStdString(folder));
    const QStringList names =
        root.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        QFile file(root.filePath(name));
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(folder)");
    }
    return files;
}

struct Finished {
    bool done = false;
    int code = -1;
    QString out;
    QString err;
};

// Runs `program` while this test's event loop keeps running, so a window of
// this process can answer it.
Finished RunWhilePumping(const QString& program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(program, args);
    Finished result;
    if (!process.waitForStarted(10000))
        return result;
    result.done = WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000);
    if (!result.done) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

TEST(WindowStart, RemovesTheOldListFolderAndTitlesTheWindowWithTheVersion) {
    TempFolder dir;
    MakeDirs(dir / "UpList");
    WriteBytes(dir / "UpList/left-by-a-crash.txt", "x");
    CTovrelWindowApp app;
    std::string message;
    ASSERT_EQ(app.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::Run) << message;
    EXPECT_FALSE(PathExists(dir / "UpList/left-by-a-crash.txt"));
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(app.MainFrame()->windowTitle(), "Tovrel v1.00");
    EXPECT_EQ(CTovrelWindowApp::Title(), "Tovrel v1.00");
    app.ExitInstance();
    // The list built during the run does not survive it; the settings do.
    EXPECT_FALSE(PathExists(dir / "UpList"));
    EXPECT_TRUE(PathExists(dir / "Setting.ini"));
}

TEST(WindowStart, ASecondStartOnTheFolderBringsTheFirstWindowForwardAndEnds) {
    TempFolder dir;
    CTovrelWindowApp first;
    std::string message;
    ASSERT_EQ(first.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::Run);
    CMainFrame& frame = *first.MainFrame();
    frame.trayAvailable = [] { return true; };
    frame.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return !frame.isVisible(); }));
    const auto before = Snapshot(dir.Path());

    Finished second =
        RunWhilePumping(TOVREL_PATH, {"--data-dir", QString::fromStdString(dir.Path())});
    ASSERT_TRUE(second.done);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("brought to the front")) << second.out.toStdString();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(WindowStart, TheHeadlessNodeRefusesAFolderInUse) {
    TempFolder dir;
    CTovrelWindowApp first;
    std::string message;
    ASSERT_EQ(first.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::Run);
    const auto before = Snapshot(dir.Path());

    Finished node =
        RunWhilePumping(TOVREL_NODE_PATH, {"--data-dir", QString::fromStdString(dir.Path())});
    ASSERT_TRUE(node.done);
    EXPECT_EQ(node.code, 3);
    EXPECT_TRUE(node.err.contains("another Tovrel program (process " +
                                  QString::number(QCoreApplication::applicationPid()) +
                                  ") is running on the data folder"))
        << node.err.toStdString();
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(WindowStart, ALockLeftByACrashedProgramIsTakenOver) {
    TempFolder dir;
    QProcess node;
    node.start(TOVREL_NODE_PATH, {"--data-dir", QString::fromStdString(dir.Path())});
    ASSERT_TRUE(node.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return PathExists(dir / "UpList"); }, 10000));
    ASSERT_TRUE(PathExists(dir / CDataFolderLock::kFileName));
    node.kill(); // no chance to clean up
    ASSERT_TRUE(node.waitForFinished(10000));
    ASSERT_TRUE(PathExists(dir / CDataFolderLock::kFileName));

    CTovrelWindowApp app;
    std::string message;
    EXPECT_EQ(app.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::Run) << message;
}

TEST(FrontChannel, AChannelNameLeftByACrashedProgramIsReplaced) {
    TempFolder dir;
    const QString name = CDataFolderLock::ChannelName(dir.Path());
    EXPECT_EQ(name, CDataFolderLock::ChannelName(dir.Path()));
    EXPECT_NE(name, CDataFolderLock::ChannelName(dir / "other/"));
    // What a crashed program leaves: the name taken by a file nobody serves.
    const QString path = QDir::temp().filePath(name);
    {
        QFile left(path);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    CFrontChannel channel;
    ASSERT_TRUE(channel.Listen(name, [] {}));
    EXPECT_EQ(channel.ServerName(), path);
    EXPECT_EQ(QFile(channel.ServerName()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

} // namespace

namespace {

// A stop signal ends a running window in the program's normal order, without
// the close question (which nobody would be there to answer): exit code 0,
// the registered nodes, keywords and settings saved, the list folder and the
// lock gone.
TEST(WindowStart, AStopSignalEndsTheProgramInOrderWithoutAsking) {
    for (int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
        TempFolder dir;
        WriteBytes(dir / "HostList.txt", "127.0.0.1,16030,bee\r\n");
        WriteBytes(dir / "KeyWord.txt", "song\r\n");
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        window.setProcessEnvironment(env);
        window.start(TOVREL_PATH, {"--data-dir", QString::fromStdString(dir.Path())});
        ASSERT_TRUE(window.waitForStarted(10000));
        // The window runs, its start-up work done, once it answers on its
        // front channel (opened after the registered nodes are read).
        const QString channel = QDir::temp().filePath(CDataFolderLock::ChannelName(dir.Path()));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(channel); }, 30000))
            << window.readAllStandardError().toStdString();
        ASSERT_TRUE(PathExists(dir / CDataFolderLock::kFileName));
        std::remove((dir / "HostList.txt").c_str());
        std::remove((dir / "KeyWord.txt").c_str());

        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(window.processId()), stop), 0);
        const bool ended = window.waitForFinished(5000);
        const qint64 took = clock.elapsed();
        if (!ended) {
            window.kill();
            window.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "still running 5 s after the signal";
        RecordProperty(stop == SIGTERM ? "sigterm_exit_ms" : "sigint_exit_ms",
                       static_cast<int>(took));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 0) << window.readAllStandardError().toStdString();
        EXPECT_EQ(ReadBytes(dir / "HostList.txt"), "\"127.0.0.1\",\"16030\",\"bee\"\r\n");
        EXPECT_EQ(ReadBytes(dir / "KeyWord.txt"), "\"song\"\r\n");
        EXPECT_TRUE(PathExists(dir / "Setting.ini"));
        EXPECT_FALSE(PathExists(dir / "UpList"));
        EXPECT_FALSE(PathExists(dir / CDataFolderLock::kFileName));
    }
}

// The title bar reads exactly the program's title: no application display
// name is set, which the window system would append to it.
TEST(WindowStart, TheTitleBarGetsNothingAppended) {
    CTovrelWindowApp::ConfigureApplication();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    TempFolder dir;
    CTovrelWindowApp app;
    std::string message;
    ASSERT_EQ(app.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::Run) << message;
    ASSERT_NE(app.MainFrame()->windowHandle(), nullptr);
    EXPECT_EQ(app.MainFrame()->windowHandle()->title(), "Tovrel v1.00");
}

} // namespace

namespace {

// The headless node (a service, say) holds the folder: the window says so
// plainly, with the node's process and how to stop it, and touches nothing.
TEST(WindowStart, AFolderTheHeadlessNodeHoldsIsSaidPlainlyAndNothingStarts) {
    TempFolder dir;
    NodeProcess node(dir.Path(), false);
    // Started and idle: it answers a command after its start-up work.
    ASSERT_TRUE(node.WaitFor("started")) << node.Dump();
    ASSERT_TRUE(node.Answers());
    const auto before = Snapshot(dir.Path());

    CTovrelWindowApp app;
    std::string message;
    EXPECT_EQ(app.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::HeldByNode);
    EXPECT_EQ(app.MainFrame(), nullptr);
    const QString text = QString::fromStdString(message);
    EXPECT_TRUE(text.contains("tovrel-node")) << message;
    EXPECT_TRUE(text.contains(QString::number(node.Pid()))) << message;
    EXPECT_TRUE(text.contains("systemctl --user stop tovrel-node")) << message;
    EXPECT_EQ(Snapshot(dir.Path()), before);

    int code = -1;
    EXPECT_TRUE(node.Quit(code));
    EXPECT_EQ(code, 0);
}

} // namespace
