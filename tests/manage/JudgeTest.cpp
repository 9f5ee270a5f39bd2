// Accepted connections and their first message, over loopback.
#include "net/CBaseSockOpeList.h"
#include "protocol/MessageNames.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"

#include <gtest/gtest.h>

// Each first message is one the node will not take as an opening, so the node answers error 1003
// with its own nickname and then closes. This holds for a bare word and for two messages in the
// PRT_ form alike.
TEST(Judge, AnUnknownFirstMessageIsAnsweredWith1003AndClosed) {
    TestNode b{"nodeB"};
    int port = b.Listen();
    for (const char* first : {"HELLO", "PRT_FILEDOWN_FILE@5@nodeB", "PRT_CTRL_SIZEQUE@1@x@"}) {
        RawPeer peer;
        ASSERT_TRUE(peer.ConnectLoopback(port));
        // Sending waits until the connect has completed without error, because a string sent
        // before that would not reach the judge.
        ASSERT_TRUE(WaitUntil([&] { return peer.connectError == 0; }));
        ASSERT_TRUE(peer.SendString(first));
        // The node closes right after its answer, so waiting for the close first means the whole
        // reply is in received before it is compared.
        ASSERT_TRUE(WaitUntil([&] { return peer.closedByPeer; })) << first;
        EXPECT_EQ(peer.received, "PRT_ERROR@1003@nodeB@") << first;
    }
}

TEST(Judge, APeerThatClosesWithoutAWordIsJudgedAndDropped) {
    TestNode b{"nodeB"};
    int port = b.Listen();
    {
        RawPeer peer;
        ASSERT_TRUE(peer.ConnectLoopback(port));
        // A judge is created when the connection is accepted, before any byte arrives. The peer
        // then leaves its scope and closes without sending anything.
        ASSERT_TRUE(WaitUntil([&] { return b->theJudgeList.GetSize() == 1; }));
    }
    // The dropped judge stays in the list in kStateDead; nothing removes it until another
    // connection comes in.
    ASSERT_TRUE(WaitUntil([&] { return b->theJudgeList.GetAt(0)->GetState() == kStateDead; }));
    RawPeer next;
    ASSERT_TRUE(next.ConnectLoopback(port));
    // Accepting the next connection clears the dead judge, so the list holds exactly one entry
    // again, and that entry is the new, open one.
    ASSERT_TRUE(WaitUntil([&] {
        return b->theJudgeList.GetSize() == 1 && b->theJudgeList.GetAt(0)->IsOpen();
    })) << "the finished judge left at the next accept";
}

TEST(Judge, AtMost31SilentConnectionsAreHeld) {
    TestNode b{"nodeB"};
    int port = b.Listen();
    // One after another, each accepted before the next connects (the
    // listening backlog is 5, so a burst would queue in the kernel).
    std::vector<std::unique_ptr<RawPeer>> peers;
    // With 35 connections and a limit of 31, the last four accepts each push out the oldest silent
    // connection.
    for (int i = 0; i < 35; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        RawPeer& peer = *peers.back();
        ASSERT_TRUE(peer.ConnectLoopback(port));
        ASSERT_TRUE(WaitUntil([&] {
            if (peer.connectError != 0 || b->theJudgeList.GetSize() == 0)
                return false;
            // Matching the newest judge's peer port against this peer's local port proves this
            // connection was accepted, not merely an earlier one.
            CListenJudge* newest = b->theJudgeList.GetAt(b->theJudgeList.GetSize() - 1);
            return newest->GetPeer().GetPort() == peer.LocalPort();
        })) << i;
        // The bound holds at every step, so the oldest connection is dropped as each new one past
        // the limit is accepted, not in a later sweep.
        EXPECT_LE(b->theJudgeList.GetSize(), 31u);
    }
    EXPECT_EQ(b->theJudgeList.GetSize(), 31u);
    // 35 − 31 = 4, so peers 0 to 3 are the ones closed; every later peer must still be open.
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < 4; ++i) {
            if (!peers[static_cast<std::size_t>(i)]->closedByPeer)
                return false;
        }
        return true;
    })) << "the four oldest were closed";
    for (std::size_t i = 4; i < peers.size(); ++i)
        EXPECT_FALSE(peers[i]->closedByPeer) << i;
}

TEST(Judge, ASilentConnectionIsClosedAfterMoreThan30000ms) {
    platform::ManualClock clock;
    TestNode b{"nodeB"};
    int port = b.Listen();
    RawPeer peer;
    ASSERT_TRUE(peer.ConnectLoopback(port));
    ASSERT_TRUE(WaitUntil([&] { return b->theJudgeList.GetSize() == 1; }));
    // The hub's one-second timer started with the clock where the judge's
    // silence began, so its thirtieth run sees exactly 30000 ms.
    clock.Advance(30000);
    // At exactly 30000 ms of silence the connection is kept; the close needs strictly more.
    PumpEvents(30);
    EXPECT_FALSE(peer.closedByPeer);
    clock.Advance(1000); // the next run sees more
    ASSERT_TRUE(WaitUntil([&] { return peer.closedByPeer; }));
    // A timed-out connection gets no PRT_ERROR, unlike an unknown first message.
    EXPECT_EQ(peer.received, "") << "closed without a word";
}

TEST(Judge, TwoPeersWithTheSameOperationNumberGetAnOperationEach) {
    TestNode b{"nodeB"};
    int port = b.Listen();
    const std::string P = kPrtListDown;
    RawPeer ctrl1, ctrl2, data1, data2;
    // Both control connections send operation number 0 and the same nickname, so nothing in their
    // openings tells them apart.
    for (RawPeer* p : {&ctrl1, &ctrl2}) {
        ASSERT_TRUE(p->ConnectLoopback(port));
        ASSERT_TRUE(WaitUntil([&] { return p->connectError == 0; }));
        ASSERT_TRUE(p->SendString(P + "_CTRL@0@peer@"));
        ASSERT_TRUE(WaitUntil([&] { return p->received == P + "_CNT_CTRL@4294967295@nodeB@"; }));
    }
    // Each control opening makes its own entry in theListSendList.
    ASSERT_EQ(b->theListSendList.GetSize(), 2u)
        << "the second companion did not take the first's place";
    CBaseSockOpe* first = b->theListSendList.GetAt(0);
    CBaseSockOpe* second = b->theListSendList.GetAt(1);
    EXPECT_NE(first->GetCtrlSock(), second->GetCtrlSock());
    EXPECT_TRUE(first->GetCtrlSock()->IsOpen());
    EXPECT_TRUE(second->GetCtrlSock()->IsOpen());
}

// Two nodes behind one address draw the same operation number. Each data
// connection must join its own node's operation (told apart by the nickname
// in the opening messages), whatever order the connections arrive in;
// otherwise one node's stop would end the other's bytes.
TEST(Judge, DataConnectionsOfTwoNodesOnOneAddressJoinTheirOwnOperations) {
    TestNode b{"nodeB"};
    int port = b.Listen();
    const std::string P = kPrtListDown;
    RawPeer ctrlA, ctrlB, dataA, dataB;
    // The two control connections differ only in the nickname sent after the operation number.
    for (auto [p, name] : {std::pair{&ctrlA, "peerA"}, std::pair{&ctrlB, "peerB"}}) {
        ASSERT_TRUE(p->ConnectLoopback(port));
        ASSERT_TRUE(WaitUntil([&] { return p->connectError == 0; }));
        ASSERT_TRUE(p->SendString(P + "_CTRL@0@" + name + "@"));
        ASSERT_TRUE(WaitUntil([&] { return p->received == P + "_CNT_CTRL@4294967295@nodeB@"; }));
    }
    // The data connections arrive in the reverse order, B before A, so a match by arrival order
    // would pair them wrongly.
    for (auto [p, name] : {std::pair{&dataB, "peerB"}, std::pair{&dataA, "peerA"}}) {
        ASSERT_TRUE(p->ConnectLoopback(port));
        ASSERT_TRUE(WaitUntil([&] { return p->connectError == 0; }));
        ASSERT_TRUE(p->SendString(P + "_FILE@0@" + name + "@"));
        // The _CNT_FILE answer goes out on the control connection whose nickname matches the data
        // connection's.
        RawPeer* own = p == &dataA ? &ctrlA : &ctrlB;
        ASSERT_TRUE(WaitUntil([&] { return own->received.find("_CNT_FILE") != std::string::npos; }))
            << name << "'s own control connection is answered";
    }
    ASSERT_EQ(b->theListSendList.GetSize(), 2u);
    // Every entry ends up with both sockets, and the two sockets share one nickname.
    for (CBaseSockOpe* ope : b->theListSendList) {
        ASSERT_TRUE(ope->GetCtrlSock() && ope->GetDataSock());
        EXPECT_EQ(ope->GetCtrlSock()->GetPeer().GetNickname(),
                  ope->GetDataSock()->GetPeer().GetNickname());
    }
}
