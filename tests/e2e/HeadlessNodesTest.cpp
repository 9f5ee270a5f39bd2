// Two tovrel-node processes driven through their standard input, reading
// their JSON events: share, register, fetch lists, search, download, quit.
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeProcess.h"
#include "support/TempFolder.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

TEST(HeadlessNodes, ShareRegisterFetchSearchDownloadQuit) {
    TempFolder dir;
    // Both ports are chosen before start and written into Setting.ini, so the add-node line and
    // HostList.txt can name B's port.
    const int portA = FreePort();
    const int portB = FreePort();
    MakeDirs(dir / "a");
    MakeDirs(dir / "b/share sub");
    WriteBytes(dir / "a/Setting.ini",
               "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(portA) +
                   "\r\nNICKNAME=ay\r\n[SET_CLIENT]\r\nLINESPEED=100000000\r\n");
    WriteBytes(dir / "b/Setting.ini", "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(portB) +
                                          "\r\nNICKNAME=bee\r\nLINESPEED=100000000\r\n");
    const std::string bytes = TestBytes(1500000, 21);
    WriteBytes(dir / "b/share sub/Song One.mp3", bytes);

    // Only B is started with listening asked for; A, which downloads, is not.
    NodeProcess b(dir / "b", true);
    ASSERT_TRUE(b.WaitFor("started", [](auto& e) { return e["listening"].toInt() == 1; }));
    b.Send("share " + dir / "b/share sub");
    ASSERT_TRUE(b.WaitFor("share", [](auto& e) { return e["files"].toInt() == 1; }));

    NodeProcess a(dir / "a", false);
    ASSERT_TRUE(a.WaitFor("started"));
    a.Send("add-node 127.0.0.1 " + std::to_string(portB) + " bee");
    ASSERT_TRUE(a.WaitFor("node-added"));
    // Lists of registered node 0, the one just added; both sides report the list's arrival.
    a.Send("lists 0");
    ASSERT_TRUE(a.WaitFor("list-arrived", [](auto& e) { return e["files"].toInt() == 1; }));
    ASSERT_TRUE(b.WaitFor("list-arrived"));
    // The keyword, saved as typed, is what KeyWord.txt must hold after quitting.
    a.Send("search song -live");
    ASSERT_TRUE(a.WaitFor("end", [](auto& e) {
        return e["table"].toString() == "result" && e["hits"].toInt() == 1;
    }));
    a.Send("download 0");
    ASSERT_TRUE(a.WaitFor("download-registered"));
    ASSERT_TRUE(a.WaitFor("download-completed"));
    EXPECT_TRUE(WaitUntil([&] { return PathExists(dir / "a/Output/Song One.mp3"); }, 10000));
    EXPECT_EQ(ReadBytes(dir / "a/Output/Song One.mp3"), bytes);
    // The node is expected to answer this line with an error event.
    a.Send("nodaemon");
    ASSERT_TRUE(a.WaitFor("error"));

    int codeA = -1;
    int codeB = -1;
    // A clean quit ends with exit code 0 for both.
    ASSERT_TRUE(a.Quit(codeA));
    ASSERT_TRUE(b.Quit(codeB));
    EXPECT_EQ(codeA, 0);
    EXPECT_EQ(codeB, 0);
    EXPECT_EQ(ReadBytes(dir / "a/HostList.txt"),
              "\"127.0.0.1\",\"" + std::to_string(portB) + "\",\"bee\"\r\n");
    EXPECT_EQ(ReadBytes(dir / "a/KeyWord.txt"), "\"song -live\"\r\n");
    // No UpList folder is made by this session.
    EXPECT_FALSE(PathExists(dir / "a/UpList"));
}

TEST(HeadlessNodes, APortTakenAtStartIsReported) {
    Acceptor holder; // holds the node's port
    // Both routes to listening: asked for with INTICNT=0, and not asked with INTICNT=1.
    for (bool asked : {true, false}) {
        TempFolder dir;
        MakeDirs(dir / "n");
        WriteBytes(dir / "n/Setting.ini",
                   "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(holder.Port()) +
                       "\r\nINTICNT=" + (asked ? "0" : "1") + "\r\n");
        // Listening is asked for with --listen, or comes back from the last stop.
        NodeProcess node(dir / "n", asked);
        // Starting still succeeds, reporting that it does not listen, and the failure follows as
        // its own event.
        ASSERT_TRUE(node.WaitFor("started", [](auto& e) { return e["listening"].toInt() == 0; }))
            << node.Dump();
        ASSERT_TRUE(node.WaitFor("listen-failed")) << node.Dump();
        // The message, then why: another program holds the port.
        EXPECT_EQ(node.last["text"].toString().toStdString(), "サーバファイル待ち失敗\nポート" +
                                                                  std::to_string(holder.Port()) +
                                                                  "は他のプログラムが使っています");
    }
}

TEST(HeadlessNodes, RegisteredNodesAndSavedSearchesSurviveAKill) {
    TempFolder dir;
    {
        NodeProcess node(dir / "n", false);
        ASSERT_TRUE(node.WaitFor("started"));
        node.Send("add-node 127.0.0.1 4321 kept");
        ASSERT_TRUE(node.WaitFor("node-added"));
        node.Send("search song -live");
        ASSERT_TRUE(node.WaitFor("end", [](auto& e) { return e["table"].toString() == "result"; }));
        // The node ends without any close-down work, so the two files read next hold only what was
        // written as each change happened.
        node.Kill(); // SIGKILL: no close-down work
    }
    EXPECT_EQ(ReadBytes(dir / "n/HostList.txt"), "\"127.0.0.1\",\"4321\",\"kept\"\r\n");
    EXPECT_EQ(ReadBytes(dir / "n/KeyWord.txt"), "\"song -live\"\r\n");
    // Restarted on the same folder, it reads the node and the search back.
    NodeProcess again(dir / "n", false);
    ASSERT_TRUE(again.WaitFor("started"));
    again.Send("nodes");
    ASSERT_TRUE(again.WaitFor("node"));
    EXPECT_EQ(again.last["node"].toString(), "kept ( 127.0.0.1:4321 )");
    again.Send("tabs");
    ASSERT_TRUE(again.WaitFor("tab"));
    EXPECT_EQ(again.last["keyword"].toString(), "song -live");
    // A deleted node and a closed search are gone after a kill too.
    again.Send("delete-node 0");
    again.Send("close-tab 0");
    ASSERT_TRUE(again.Answers());
    again.Kill();
    // The deletion and the closed search were also written at once: both files are empty after a
    // second kill.
    EXPECT_EQ(ReadBytes(dir / "n/HostList.txt"), "");
    EXPECT_EQ(ReadBytes(dir / "n/KeyWord.txt"), "");
}
