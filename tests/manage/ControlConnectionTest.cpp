// Control connections between nodes in one process, over loopback.
#include "net/CCtrlMsgSockList.h"
#include "platform/CodePage.h"
#include "protocol/ErrorCodes.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"

#include <gtest/gtest.h>

TEST(ControlConnection, ARegisteredNodeIsAskedForItsListSizeAndAnswers) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    int portB = b.Listen();
    // Each host list row is a quoted host, port and nickname ending in CRLF, and LoadHostList
    // turns it into one entry of theCtrlDownList, which is why exactly one is expected.
    WriteBytes(a.Dir() / "HostList.txt",
               "\"127.0.0.1\",\"" + std::to_string(portB) + "\",\"bee\"\r\n");
    a->theCtrlDownList.LoadHostList();
    ASSERT_EQ(a->theCtrlDownList.GetSize(), 1u);
    std::vector<std::int32_t> answers;
    // Every size answer is collected here, so each wait below counts answers instead of inspecting
    // the connection.
    a->Hub().onSizeAnswer = [&](CCtrlMsgSock&, std::int32_t size) { answers.push_back(size); };

    CCtrlMsgSock& conn = *a->theCtrlDownList.GetAt(0);
    ASSERT_TRUE(conn.Refresh());
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], -1) << "node B has no list file yet";
    EXPECT_EQ(conn.GetState(), kStateConnected);
    EXPECT_EQ(conn.GetError(), 0);
    ASSERT_EQ(b->theCtrlUpList.GetSize(), 1u);
    CCtrlMsgSock& accepted = *b->theCtrlUpList.GetAt(0);
    EXPECT_EQ(accepted.GetPeer().GetNickname(), "nodeA");
    // B's accepted connection learns A's nickname and file port from the question itself, not from
    // the socket's source port.
    EXPECT_EQ(accepted.GetPeer().GetPort(), a->GetFilePort())
        << "the listening port from the question";

    // Asking again on the open connection.
    WriteBytes(b.Dir() / "UpList/UpFile0000", std::string(2048, 'l'));
    // The second Refresh goes over the connection that is already open, and now that B holds a
    // 2048-byte UpFile0000, it answers 2048 instead of -1.
    ASSERT_TRUE(conn.Refresh());
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1], 2048);
}

TEST(ControlConnection, The31stConnectionGetsLinesFullAndTheFirst30Stay) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    int portB = b.Listen();
    // Each Refresh waits until B has accepted one more connection. This makes the order fixed, so
    // the refused one is always index 30, and the 30 before it are untouched.
    for (int i = 0; i < 31; ++i) {
        a->theCtrlDownList.AddNode("127.0.0.1", portB, "b");
        ASSERT_TRUE(a->theCtrlDownList.GetAt(static_cast<std::size_t>(i))->Refresh());
        // One after another, so the one refused is the last.
        ASSERT_TRUE(WaitUntil(
            [&] { return b->theCtrlUpList.GetSize() == static_cast<std::size_t>(i + 1); }));
    }
    CCtrlMsgSock& last = *a->theCtrlDownList.GetAt(30);
    ASSERT_TRUE(WaitUntil([&] { return last.GetError() == kErrLinesFull; }));
    EXPECT_EQ(last.GetErrorText(), platform::Cp932("回線が満杯です"));
    // This gives both sides time to close the refused line before the open connections are
    // counted.
    PumpEvents(50);
    EXPECT_EQ(b->theCtrlUpList.CountOpen(), 30);
    EXPECT_EQ(a->theCtrlDownList.CountOpen(), 30);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(a->theCtrlDownList.GetAt(i)->GetError(), 0) << i;
}

TEST(ControlConnection, AnotherVersionIsRefusedWith1008) {
    TestNode b{"nodeB"};
    int portB = b.Listen();
    RawPeer asker;
    ASSERT_TRUE(asker.ConnectLoopback(portB));
    ASSERT_TRUE(WaitUntil([&] { return asker.connectError == 0; }));
    // The fields are separated by '@'. The version field here is 1.01, unlike the 1.02 that B
    // answers with later, so B replies with error 1008 under its own name and closes.
    ASSERT_TRUE(asker.SendString("PRT_CTRL_SIZEQUE@4294967295@old@1.01@0@100@"));
    ASSERT_TRUE(WaitUntil([&] { return asker.closedByPeer; }));
    EXPECT_EQ(asker.received, "PRT_ERROR@1008@nodeB@");

    // The asking side of our own kind shows the text.
    TestNode a{"nodeA"};
    // This acceptor plays a node of another version: it answers any connection with the 1008
    // error, which A maps to kErrVersion and its text.
    Acceptor oldNode;
    oldNode.onAccept = [&](int handle) {
        auto peer = std::make_unique<RawPeer>();
        peer->Attach(handle);
        peer->SendString("PRT_ERROR@1008@old@");
        oldNode.raw.push_back(std::move(peer));
    };
    CCtrlMsgSock* conn = a->theCtrlDownList.AddNode("127.0.0.1", oldNode.Port(), "old");
    a->Hub().Start();
    ASSERT_TRUE(conn->Refresh());
    ASSERT_TRUE(WaitUntil([&] { return conn->GetError() == kErrVersion; }));
    EXPECT_EQ(conn->GetErrorText(), platform::Cp932("プロトコルバージョンが違います"));
}

TEST(ControlConnection, ASilentPeerIsEndedAfterMoreThan120000ms) {
    platform::ManualClock clock;
    TestNode a{"nodeA"};
    a->Hub().Start();
    Acceptor silent;
    CCtrlMsgSock* conn = a->theCtrlDownList.AddNode("127.0.0.1", silent.Port(), "s");
    ASSERT_TRUE(conn->Refresh());
    ASSERT_TRUE(
        WaitUntil([&] { return silent.raw.size() == 1 && !silent.raw[0]->received.empty(); }));
    RawPeer& peer = *silent.raw[0];
    // A ping from the peer counts as a sign of life, so the wait below sees the connection's timer
    // reset to zero after the peer has received A's question.
    ASSERT_TRUE(peer.SendString("PRT_CTRL_PING@4294967295@s@@-1@0@")); // its last sign of life
    ASSERT_TRUE(
        WaitUntil([&] { return conn->GetTimer().Elapsed() == 0 && !peer.received.empty(); }));
    PumpEvents(30);
    peer.received.clear();

    // The hub's thirty-second timer started with the clock where the last
    // sign of life came, so its fourth run sees exactly 120000 ms.
    clock.Advance(120000);
    EXPECT_TRUE(conn->IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return peer.received.find("PRT_CTRL_PING@") == 0; }))
        << "a ping goes out";
    peer.received.clear();

    // The clock has now reached 150000 ms of silence. The connection sends PRT_ERROR with 1014 and
    // its own name, then closes.
    clock.Advance(30000); // the next run sees more
    EXPECT_FALSE(conn->IsOpen());
    EXPECT_EQ(conn->GetError(), kErrSilent);
    ASSERT_TRUE(WaitUntil([&] { return peer.closedByPeer; }));
    EXPECT_EQ(peer.received, "PRT_ERROR@1014@nodeA@");
}

// A connection whose peer's name is still being looked up has sent nothing
// and heard nothing: the keep-alive leaves it alone, and it connects when the
// answer comes, however many thirty-second runs passed meanwhile.
TEST(ControlConnection, KeepAliveLeavesAConnectionWhoseNameIsLookedUpWaiting) {
    platform::ManualClock clock;
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    const int portB = b.Listen();
    a.Resolver().Add("nodeb.example", "127.0.0.1");
    // With lookups held, the name stays unresolved, so the connection sits in IsResolving until
    // Release.
    a.Resolver().Hold(true);
    std::vector<std::int32_t> answers;
    a->Hub().onSizeAnswer = [&](CCtrlMsgSock&, std::int32_t size) { answers.push_back(size); };
    CCtrlMsgSock* conn = a->theCtrlDownList.AddNode("nodeb.example", portB, "bee");
    ASSERT_TRUE(conn->Refresh());
    ASSERT_TRUE(conn->IsResolving());

    // That is 150000 ms, or five 30000 ms runs. Any of them would end a connected peer that stayed
    // silent this long, but this one is still resolving.
    clock.Advance(150000); // five keep-alive runs
    EXPECT_TRUE(conn->IsResolving());
    EXPECT_EQ(conn->GetError(), 0);
    EXPECT_EQ(a.Resolver().CountPending(), 1);

    a.Resolver().Release();
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(conn->GetState(), kStateConnected);
    EXPECT_EQ(conn->GetError(), 0);
    // One 30000 ms run after the answer is far under the 120000 ms limit, so the connection stays
    // open.
    clock.Advance(30000); // its silence counts from the answer, not the lookup
    EXPECT_TRUE(conn->IsOpen());
    EXPECT_EQ(conn->GetError(), 0);
}

TEST(ControlConnection, APortZeroPeerIsAnsweredNotAsked) {
    TestNode b{"nodeB"};
    int portB = b.Listen();
    RawPeer zero;
    ASSERT_TRUE(zero.ConnectLoopback(portB));
    ASSERT_TRUE(WaitUntil([&] { return zero.connectError == 0; }));
    // The last field, 0, is the asker's port, and B's answer puts its own listening port there.
    ASSERT_TRUE(zero.SendString("PRT_CTRL_SIZEQUE@4294967295@zero@1.02@-1@0@"));
    ASSERT_TRUE(WaitUntil([&] { return !zero.received.empty(); }));
    EXPECT_EQ(zero.received,
              "PRT_CTRL_SIZEANS@4294967295@nodeB@1.02@-1@" + std::to_string(portB) + "@");
    zero.received.clear();
    CCtrlMsgSock& accepted = *b->theCtrlUpList.GetAt(0);
    EXPECT_EQ(accepted.GetPeer().GetPort(), 0);
    ASSERT_TRUE(accepted.Refresh());
    ASSERT_TRUE(WaitUntil([&] { return !zero.received.empty(); }));
    // The rfind with position 0 only checks that the received text starts with the answer's
    // prefix.
    EXPECT_EQ(zero.received.rfind("PRT_CTRL_SIZEANS@", 0), 0u) << "a port-0 node is sent an answer";
}

TEST(HostList, LoadSkipsRowsAndSaveKeepsEveryLivingNode) {
    TestNode a;
    // Five rows: a zero port, a row missing its nickname, a port with a trailing letter plus an
    // extra field, a non-numeric port, and a repeated host.
    WriteBytes(a.Dir() / "HostList.txt", "\"h1\",\"0\",\"zero port\"\r\n"
                                         "\"h2\",\"100\"\r\n"
                                         "\"h3\",\"2000x\",\"digits then a letter\",\"extra\"\r\n"
                                         "\"h4\",\"abc\",\"not a number\"\r\n"
                                         "\"h3\",\"2000\",\"again\"\r\n");
    a->theCtrlDownList.LoadHostList();
    // Only the two h3 rows load. "2000x" is read as 2000, and the repeated host is not merged, so
    // the zero-port, two-field and non-numeric rows are the ones skipped.
    ASSERT_EQ(a->theCtrlDownList.GetSize(), 2u);
    EXPECT_EQ(a->theCtrlDownList.GetAt(0)->GetDisplayName(), "digits then a letter ( h3:2000 )");
    EXPECT_EQ(a->theCtrlDownList.GetAt(1)->GetDisplayName(), "again ( h3:2000 )");
    // Loaded entries are not connected, and FindByHost passes over closed connections, so even a
    // listed host gives nullptr.
    EXPECT_EQ(a->theCtrlDownList.FindByHost("h3"), nullptr) << "closed connections are not found";

    a->theCtrlDownList.AddNode("10.0.0.1", 100, "");
    // A dead entry is left out of the save. The node added without a nickname is written with an
    // empty third field.
    a->theCtrlDownList.GetAt(0)->SetState(kStateDead);
    ASSERT_TRUE(a->theCtrlDownList.SaveHostList());
    EXPECT_EQ(ReadBytes(a.Dir() / "HostList.txt"),
              "\"h3\",\"2000\",\"again\"\r\n\"10.0.0.1\",\"100\",\"\"\r\n");
}
