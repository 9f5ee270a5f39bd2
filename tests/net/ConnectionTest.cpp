// Connections between nodes: error codes, reports to the peer, framing and
// held-back messages, over real loopback sockets.
#include "platform/CodePage.h"
#include "protocol/ErrorCodes.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"

#include <gtest/gtest.h>

namespace {

// A connection of node A, connected to a raw peer that sees its bytes.
struct Pair {
    // Members are built in order, so the node exists before the recorder that takes it, and the
    // acceptor's port exists before the constructor connects to it.
    TestNode node{"nodeA"};
    Acceptor acceptor;
    MessageRecorder conn{*node};

    // Waits until the connection is connected and the acceptor holds exactly one raw peer, so
    // Peer() has an entry to return; a failure here is only an EXPECT, so the case goes on and
    // fails later.
    Pair() {
        conn.SetPeerAddress("127.0.0.1", acceptor.Port(), "peer");
        EXPECT_TRUE(conn.Connect());
        EXPECT_TRUE(WaitUntil(
            [&] { return conn.GetState() == kStateConnected && acceptor.raw.size() == 1; }));
    }
    // Valid only after the constructor saw the single accepted connection; this raw end records
    // every byte node A sends.
    RawPeer& Peer() { return *acceptor.raw[0]; }
};

} // namespace

// With tellPeer set, every code closes the connection and keeps the code, but only the second
// group sends a report first. The report is PRT_ERROR, the code and the sender's name, each ended
// by @, e.g. PRT_ERROR@1013@nodeA@. The peer sees the close in every case, so an empty received
// string shows that nothing was sent before it.
TEST(Connection, SetErrorTellsThePeerOnlyWhenTheCodeCallsForIt) {
    struct Case {
        int code;
        bool told;
    } cases[] = {{1000, false}, {1004, false}, {1012, false}, {10000, false}, {1003, true},
                 {1005, true},  {1008, true},  {1011, true},  {1013, true},   {1014, true}};
    for (const auto& c : cases) {
        // A fresh pair for each code, since every case closes its connection.
        Pair pair;
        pair.conn.SetError(c.code, true);
        EXPECT_FALSE(pair.conn.IsOpen()) << c.code;
        EXPECT_EQ(pair.conn.GetError(), c.code);
        ASSERT_TRUE(WaitUntil([&] { return pair.Peer().closedByPeer; })) << c.code;
        EXPECT_EQ(pair.Peer().received,
                  c.told ? "PRT_ERROR@" + std::to_string(c.code) + "@nodeA@" : "")
            << c.code;
    }
}

TEST(Connection, TheSameCodeTwiceDoesNothingAndTellPeerFalseStaysSilent) {
    Pair pair;
    // StoreError records 1013 without closing, so the following SetError with the same code finds
    // nothing to change.
    pair.conn.StoreError(1013);
    pair.conn.SetError(1013, true);
    EXPECT_TRUE(pair.conn.IsOpen()) << "the second 1013 is ignored";
    // A new code does close, and with tellPeer false even 1005, which would otherwise send a
    // report, sends none.
    pair.conn.SetError(1005, false);
    EXPECT_FALSE(pair.conn.IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return pair.Peer().closedByPeer; }));
    EXPECT_EQ(pair.Peer().received, "");
}

// A report from the peer closes the connection and sets a local code that may differ from the
// reported one: 1011 becomes 1012 and 1005 becomes 10000, while the others are kept. The expected
// texts are compared in their platform::Cp932 form.
TEST(Connection, AReceivedReportBecomesTheLocalCodeAndNothingGoesBack) {
    struct Case {
        int reported, local;
        const char* text;
    } cases[] = {{1011, 1012, "相手が切断しました"},
                 {1005, 10000, "相手側のエラーで回線が切断されました"},
                 {1008, 1008, "プロトコルバージョンが違います"},
                 {1010, 1010, "回線が満杯です"},
                 {1013, 1013, "回線速度が遅いので切断しました"}};
    for (const auto& c : cases) {
        Pair pair;
        ASSERT_TRUE(pair.Peer().SendString("PRT_ERROR@" + std::to_string(c.reported) + "@peer@"));
        ASSERT_TRUE(WaitUntil([&] { return pair.Peer().closedByPeer; })) << c.reported;
        EXPECT_EQ(pair.conn.GetError(), c.local);
        EXPECT_EQ(pair.conn.GetErrorText(), platform::Cp932(c.text));
        EXPECT_EQ(pair.Peer().received, "") << "no report goes back";
    }
}

// A text that is no known message is answered with the 1003 report and the local code becomes
// 1003.
TEST(Connection, AnUnrecognisedTextIsAnsweredWith1003AndClosed) {
    Pair pair;
    ASSERT_TRUE(pair.Peer().SendString("HELLO"));
    ASSERT_TRUE(WaitUntil([&] { return pair.Peer().closedByPeer; }));
    EXPECT_EQ(pair.Peer().received, "PRT_ERROR@1003@nodeA@");
    EXPECT_EQ(pair.conn.GetError(), 1003);
}

TEST(Connection, TwoMessagesInOneReadAreHandledAsTwo) {
    Pair pair;
    pair.conn.handle = false;
    const std::string ping = "PRT_CTRL_PING@4294967295@peer@@-1@5000@";
    // Two pings written together must come out as two messages, and two later single writes must
    // each add one, so nothing of the first read is left behind.
    ASSERT_TRUE(pair.Peer().SendString(ping + ping));
    ASSERT_TRUE(WaitUntil([&] { return pair.conn.messages.size() == 2; }));
    EXPECT_EQ(pair.conn.messages, (std::vector<std::string>{ping, ping}));
    ASSERT_TRUE(pair.Peer().SendString(ping));
    ASSERT_TRUE(pair.Peer().SendString(ping));
    ASSERT_TRUE(WaitUntil([&] { return pair.conn.messages.size() == 4; }));
}

TEST(Connection, DeferredMessagesWaitTheirTurnOnTheEngineClock) {
    // The 1000 ms hold is measured on this manual clock, which moves only when the test advances
    // it.
    platform::ManualClock clock;
    Pair pair;
    pair.conn.handle = false;
    std::vector<std::string> order;
    const std::string a = "PRT_CTRL_PING@4294967295@a@@-1@0@";
    const std::string b = "PRT_CTRL_PING@4294967295@b@@-1@0@";
    bool deferredOnce = false;
    // The first message holds the rest back for 1000 ms.
    auto hold = [&] {
        if (!deferredOnce && pair.conn.messages.size() == 1) {
            deferredOnce = true;
            pair.conn.DeferMessages(1000, [&] { order.push_back("then"); });
        }
    };
    ASSERT_TRUE(pair.Peer().SendString(a));
    ASSERT_TRUE(WaitUntil([&] { return pair.conn.messages.size() == 1; }));
    // hold runs after the first message is recorded and before the second is sent, so the second
    // arrives while messages are held back.
    hold();
    ASSERT_TRUE(pair.Peer().SendString(b));
    PumpEvents(100);
    EXPECT_EQ(pair.conn.messages.size(), 1u) << "held back";
    // At 999 ms the second message is still held; one more millisecond releases it, after the
    // callback has run exactly once.
    clock.Advance(999);
    PumpEvents(50);
    EXPECT_EQ(pair.conn.messages.size(), 1u);
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return pair.conn.messages.size() == 2; }));
    EXPECT_EQ(order, std::vector<std::string>{"then"});
    EXPECT_EQ(pair.conn.messages[1], b);
}

TEST(Connection, ConnectFailuresAre1000) {
    TestNode node;
    int closedPort;
    {
        // The acceptor is destroyed at the end of this block, leaving a port on which nothing
        // listens, so a connect there is refused.
        Acceptor gone;
        closedPort = gone.Port();
    }
    MessageRecorder refused(*node);
    refused.SetPeerAddress("127.0.0.1", closedPort, "x");
    // A refused connect still starts: Connect returns true and the state is connecting, and the
    // code 1000 comes once the refusal arrives.
    EXPECT_TRUE(refused.Connect());
    EXPECT_EQ(refused.GetState(), kStateConnecting);
    ASSERT_TRUE(WaitUntil([&] { return refused.GetError() == 1000; }));
    EXPECT_FALSE(refused.IsOpen());

    // A name is looked up off the engine thread; one with no address ends
    // the same way when the answer comes.
    MessageRecorder unresolvable(*node);
    unresolvable.SetPeerAddress("no-such-host.invalid", 100, "x");
    EXPECT_TRUE(unresolvable.Connect());
    ASSERT_TRUE(WaitUntil([&] { return unresolvable.GetError() == 1000; }));
    EXPECT_FALSE(unresolvable.IsOpen());

    MessageRecorder unnamed(*node);
    unnamed.SetPeerAddress("", 100, "x");
    // An empty name fails inside Connect itself, which returns false with the code already set.
    EXPECT_FALSE(unnamed.Connect());
    EXPECT_EQ(unnamed.GetError(), 1000) << "at once";
}

TEST(Connection, DisplayNameAndStateRules) {
    TestNode node;
    MessageRecorder conn(*node);
    conn.SetPeerAddress("192.168.0.5", 100, "nodeB");
    // The peer's name comes first, followed by host:port inside spaced parentheses.
    EXPECT_EQ(conn.GetDisplayName(), "nodeB ( 192.168.0.5:100 )");
    conn.StoreError(1005);
    // StoreError set 1005, and entering the registered state resets the code to 0.
    conn.SetState(kStateRegistered);
    EXPECT_EQ(conn.GetError(), 0) << "registering clears the error";
    // Clears the mark left by the earlier changes, so the checks below see only what the dead
    // state and the refused change leave.
    conn.TakeChanged();
    conn.SetState(kStateDead);
    conn.SetState(kStateConnected);
    EXPECT_EQ(conn.GetState(), kStateDead) << "-1 is final";
    EXPECT_TRUE(conn.TakeChanged()) << "but the change is still marked";
    EXPECT_FALSE(conn.TakeChanged());
}
