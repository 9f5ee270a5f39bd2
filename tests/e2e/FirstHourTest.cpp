// A new user's first hour with two tovrel-node processes: a new data folder
// listens at once on a free port while an existing one keeps its port; the
// node says what it lacks; an invitation link of one node registers it on
// the other, and a file's link downloads that file, byte-identical.
#include "platform/CodePage.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeProcess.h"
#include "support/TempFolder.h"
#include "support/TransferDriver.h"

#include <QTcpServer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

TEST(FirstHour, ANewDataFolderListensAtOnceAndAnExistingOneKeepsItsPort) {
    TempFolder dir;
    NodeProcess fresh(dir / "new", true);
    ASSERT_TRUE(fresh.WaitFor("started")) << fresh.Dump();
    const int port = fresh.last["port"].toInt();
    EXPECT_EQ(fresh.last["listening"].toInt(), 1) << fresh.Dump();
    EXPECT_GT(port, 1023);
    // It says what a new node still lacks, one line each.
    ASSERT_TRUE(
        fresh.WaitFor("hint", [](auto& e) { return e["what"].toString() == "no-nickname"; }));
    ASSERT_TRUE(
        fresh.WaitFor("hint", [](auto& e) { return e["what"].toString() == "no-shared-folder"; }));
    // The port is its own: nothing else can take it while it listens.
    QTcpServer other;
    EXPECT_FALSE(other.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port)));
    int code = -1;
    ASSERT_TRUE(fresh.Quit(code));
    EXPECT_NE(ReadBytes(dir / "new/Setting.ini").find("FILE_PORT=" + std::to_string(port)),
              std::string::npos);

    // An existing Setting.ini with port 100 is never changed by this.
    MakeDirs(dir / "old");
    WriteBytes(dir / "old/Setting.ini", "[SET_SERVER]\r\nFILE_PORT=100\r\nNICKNAME=old\r\n");
    NodeProcess old(dir / "old", false);
    ASSERT_TRUE(old.WaitFor("started", [](auto& e) { return e["port"].toInt() == 100; }))
        << old.Dump();
    ASSERT_TRUE(
        old.WaitFor("hint", [](auto& e) { return e["what"].toString() == "not-listening"; }));
    ASSERT_TRUE(old.Quit(code));
    EXPECT_NE(ReadBytes(dir / "old/Setting.ini").find("FILE_PORT=100\r\n"), std::string::npos);
}

TEST(FirstHour, ALinkRegistersItsNodeAndAFileLinkDownloadsTheFile) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "b/共有 フォルダ"); // UTF-8, as typed
    WriteBytes(dir / "b/Setting.ini",
               platform::Cp932("[SET_SERVER]\r\nFILE_PORT=" + std::to_string(FreePort()) +
                               "\r\nNICKNAME=びー\r\nLINESPEED=100000000\r\n"));
    const std::string bytes = TestBytes(1200000, 36);
    std::ofstream(dir / "b/共有 フォルダ/曲 one.mp3", std::ios::binary) << bytes;
    NodeProcess b(dir / "b", true);
    ASSERT_TRUE(b.WaitFor("started", [](auto& e) { return e["listening"].toInt() == 1; }));
    b.Send("share " + dir / "b/共有 フォルダ");
    ASSERT_TRUE(b.WaitFor("share", [](auto& e) { return e["files"].toInt() == 1; }));
    b.Send("link");
    ASSERT_TRUE(b.WaitFor("link")) << b.Dump();
    const std::string nodeLink = b.last["url"].toString().toStdString();
    EXPECT_EQ(nodeLink.rfind("tovrel://", 0), 0u) << nodeLink;
    EXPECT_NE(nodeLink.find("nick=%E3%81%B3%E3%83%BC"), std::string::npos) << nodeLink;
    b.Send("files");
    ASSERT_TRUE(b.WaitFor("file", [](auto& e) { return e["file"].toString() == "曲 one.mp3"; }));
    b.Send("link 0");
    ASSERT_TRUE(b.WaitFor("link", [](auto& e) {
        return e["url"].toString().contains("&file=") &&
               e["url"].toString().contains("&size=1200000");
    })) << b.Dump();
    const std::string fileLink = b.last["url"].toString().toStdString();
    // The link names whatever address the machine has; the test reaches the
    // node on loopback, the only address a test may use.
    const auto onLoopback = [](std::string link) {
        const std::size_t from = link.find("://") + 3;
        const std::size_t colon = link.find(link[from] == '[' ? "]:" : ":", from);
        return link.replace(from, colon - from + (link[from] == '[' ? 1 : 0), "127.0.0.1");
    };

    MakeDirs(dir / "a");
    WriteBytes(dir / "a/Setting.ini", "[SET_SERVER]\r\nNICKNAME=ay\r\n");
    NodeProcess a(dir / "a", false);
    ASSERT_TRUE(a.WaitFor("started"));
    // Bad links change nothing.
    a.Send("add-link http://127.0.0.1:16030/?nick=x");
    ASSERT_TRUE(a.WaitFor("bad-link"));
    a.Send("add-link tovrel://127.0.0.1:0/?nick=x");
    ASSERT_TRUE(a.WaitFor("bad-link", [](auto& e) { return e["subject"].toString() == "port"; }));
    a.Send("add-link " + onLoopback(nodeLink));
    ASSERT_TRUE(a.WaitFor("node-added")) << a.Dump();
    a.Send("nodes");
    ASSERT_TRUE(a.WaitFor("node", [](auto& e) {
        return e["node"].toString().startsWith("びー ( 127.0.0.1:");
    })) << a.Dump();
    // The same node again is not registered twice; its file link downloads.
    a.Send("add-link " + onLoopback(fileLink));
    ASSERT_TRUE(a.WaitFor("link-fetching")) << a.Dump();
    ASSERT_TRUE(a.WaitFor("download-registered")) << a.Dump();
    ASSERT_TRUE(a.WaitFor("download-completed")) << a.Dump();
    EXPECT_TRUE(
        WaitUntil([&] { return std::filesystem::exists(dir / "a/Output/曲 one.mp3"); }, 10000));
    std::ifstream got(dir / "a/Output/曲 one.mp3", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), bytes);
    // A file the node does not list is said so, and nothing downloads.
    std::string missing = onLoopback(fileLink);
    missing.replace(missing.find("&size=1200000"), 13, "&size=7");
    a.Send("add-link " + missing);
    ASSERT_TRUE(a.WaitFor("not-listed")) << a.Dump();
    int code = -1;
    ASSERT_TRUE(a.Quit(code));
    ASSERT_TRUE(b.Quit(code));
    const std::string hostList = ReadBytes(dir / "a/HostList.txt");
    EXPECT_EQ(std::count(hostList.begin(), hostList.end(), '\n'), 1) << hostList;
}
