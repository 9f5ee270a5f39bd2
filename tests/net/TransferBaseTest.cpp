// The base of every transfer: the opening handshake of a pair of connections,
// error routing through the control connection, stall and rate bookkeeping.
#include "net/CBaseSockOpe.h"
#include "platform/CodePage.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"

#include <gtest/gtest.h>

namespace {

// Every message name here is this prefix plus a suffix, and each parser built from it accepts that
// one kind of message only.
const std::string P = kPrtFileDown;

// A data connection that answers the opening of the data connection and
// records what reaches it, as the real transfer classes do.
class DataSock : public CBaseSock {
public:
    DataSock(CNodeContext& node) : CBaseSock(node, P) {}
    std::vector<std::string> got;
    // Each message is recorded before it is judged. A data opening sets the state to connected and
    // sends its reply over the control connection rather than this one. A reply to a data opening
    // counts as handled, and anything else goes on to the base class.
    bool OnMessage(const std::string& text) override {
        got.push_back(text);
        CProtocolBase file(P + kSufFile);
        if (file.Parse(text)) {
            SetState(kStateConnected);
            GetCtrlSock()->SendSuffix(kSufCntFile);
            return true;
        }
        CProtocolBase cntFile(P + kSufCntFile);
        if (cntFile.Parse(text))
            return true;
        return CBaseSock::OnMessage(text);
    }
};

// The accepting side's stand-in for judging: the first message of each
// connection decides what it becomes, and a data connection joins the
// operation whose control connection has its number and host.
class MiniJudge : public MessageRecorder {
public:
    MiniJudge(CNodeContext& node, std::vector<std::unique_ptr<CBaseSockOpe>>& ops)
        : MessageRecorder(node), m_ops(ops) {}
    // A control opening makes a control connection that takes over this judge's accepted handle
    // and copies the number and nickname from the opening. It then starts an operation with no
    // data connection and replays the opening so the control connection can answer it. A data
    // opening can only join an operation already held, so its control connection must arrive
    // first.
    bool OnMessage(const std::string& text) override {
        CProtocolBase ctrlOpening(P + kSufCtrl);
        CProtocolBase dataOpening(P + kSufFile);
        if (ctrlOpening.Parse(text)) {
            auto* ctrl = new CFileCtrlComSock(Node(), P);
            ctrl->AttachAccepted(Detach());
            ctrl->SetOperationNumber(ctrlOpening.GetNumber());
            ctrl->SetPeerNickname(ctrlOpening.GetValue());
            m_ops.push_back(std::make_unique<CBaseSockOpe>(ctrl, nullptr));
            ctrl->OnMessage(text);
            return true;
        }
        if (dataOpening.Parse(text)) {
            auto* data = new DataSock(Node());
            data->AdoptAccepted(Detach(), dataOpening.GetNumber(), dataOpening.GetValue());
            // The first operation whose control connection is open and has the same operation
            // number and peer host takes the data connection.
            for (auto& op : m_ops) {
                CFileCtrlComSock* ctrl = op->GetCtrlSock();
                if (ctrl && ctrl->IsOpen() &&
                    ctrl->GetOperationNumber() == data->GetOperationNumber() &&
                    ctrl->GetPeer().GetHost() == data->GetPeer().GetHost()) {
                    op->SetDataSock(data);
                    data->OnMessage(text);
                    return true;
                }
            }
            // When no operation matches, the data connection is deleted and the message goes on to
            // the recorder.
            delete data;
        }
        return MessageRecorder::OnMessage(text);
    }

private:
    std::vector<std::unique_ptr<CBaseSockOpe>>& m_ops;
};

} // namespace

TEST(TransferHandshake, TwoConnectionsFindEachOtherAndShareTheNumber) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    // Only node a uses up numbers, so the number 2 that both sides show below is a's, carried to b
    // in the opening rather than drawn from b's own count.
    a->NextOperationNumber(); // numbers of the two nodes differ
    a->NextOperationNumber();
    Acceptor acceptor;
    std::vector<std::unique_ptr<MiniJudge>> judges;
    std::vector<std::unique_ptr<CBaseSockOpe>> accepted;
    acceptor.onAccept = [&](int handle) {
        judges.push_back(std::make_unique<MiniJudge>(*b, accepted));
        judges.back()->AttachAccepted(handle);
    };

    auto* data = new DataSock(*a);
    CBaseSockOpe op(new CFileCtrlComSock(*a, P), data);
    CConnectIPData peer;
    peer.SetHost("127.0.0.1");
    peer.SetPort(acceptor.Port());
    // Setting the peer on both connections already puts the data connection in the peer-set state.
    op.SetPeerBoth(peer);
    EXPECT_EQ(data->GetState(), kStatePeerSet);
    data->SetOperationNumber(op.GetCtrlSock()->GetOperationNumber());
    ASSERT_TRUE(op.GetCtrlSock()->Connect());
    EXPECT_EQ(data->GetState(), kStateConnecting)
        << "the transfer shows connecting while its control connects";

    // Both replies come from nodeB and reach this data connection in order: first the answer to
    // the control opening, then the one to the data opening.
    ASSERT_TRUE(WaitUntil([&] { return data->got.size() == 2; }));
    EXPECT_EQ(data->got[0], P + "_CNT_CTRL@4294967295@nodeB@");
    EXPECT_EQ(data->got[1], P + "_CNT_FILE@4294967295@nodeB@");
    EXPECT_EQ(data->GetState(), kStateConnected);
    ASSERT_EQ(accepted.size(), 1u);
    CBaseSockOpe& other = *accepted[0];
    ASSERT_NE(other.GetDataSock(), nullptr);
    EXPECT_EQ(op.GetCtrlSock()->GetOperationNumber(), 2);
    EXPECT_EQ(other.GetCtrlSock()->GetOperationNumber(), 2);
    EXPECT_EQ(other.GetDataSock()->GetOperationNumber(), 2);
    EXPECT_EQ(other.GetDataSock()->GetPeer().GetNickname(), "nodeA");
    EXPECT_EQ(other.GetDataSock()->GetState(), kStateConnected);

    // An error on the control connection ends the whole transfer on both
    // sides: no data connection is left holding a line.
    op.GetCtrlSock()->SetError(kErrAccess, true);
    // This side's data connection is closed and incomplete as soon as the control error is set,
    // with no wait. The far side's data connection closes later and is marked with the peer error.
    EXPECT_FALSE(data->IsOpen());
    EXPECT_EQ(data->GetState(), kStateIncomplete);
    ASSERT_TRUE(WaitUntil([&] { return !other.GetDataSock()->IsOpen(); }));
    EXPECT_EQ(other.GetDataSock()->GetError(), kErrPeer);
}

TEST(TransferErrors, ATransfersErrorIsReportedOverItsControlConnection) {
    TestNode a;
    Acceptor acceptor;
    auto* data = new DataSock(*a);
    CBaseSockOpe op(new CFileCtrlComSock(*a, P), data);
    CConnectIPData peer;
    peer.SetHost("127.0.0.1");
    peer.SetPort(acceptor.Port());
    op.SetPeerBoth(peer);
    ASSERT_TRUE(op.GetCtrlSock()->Connect());
    ASSERT_TRUE(
        WaitUntil([&] { return acceptor.raw.size() == 1 && !acceptor.raw[0]->received.empty(); }));
    // The control opening carries number 0 and a's nickname. Clearing it leaves only what the
    // error sends next.
    EXPECT_EQ(acceptor.raw[0]->received, P + "_CTRL@0@nodeA@");
    acceptor.raw[0]->received.clear();

    // An error on the data connection travels as an error message over the control connection,
    // carrying code 1005 and a's nickname. That connection is then closed from this side, and both
    // connections keep the code.
    data->SetError(kErrAccess, true);
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw[0]->closedByPeer; }));
    EXPECT_EQ(acceptor.raw[0]->received, "PRT_ERROR@1005@nodeA@");
    EXPECT_EQ(data->GetError(), 1005);
    EXPECT_EQ(op.GetCtrlSock()->GetError(), 1005);
    EXPECT_FALSE(op.GetCtrlSock()->IsOpen());
}

TEST(TransferErrors, WithoutAControlConnectionItClosesSilently) {
    TestNode a;
    Acceptor acceptor;
    DataSock data(*a);
    data.SetPeerAddress("127.0.0.1", acceptor.Port(), "b");
    ASSERT_TRUE(data.Connect());
    ASSERT_TRUE(
        WaitUntil([&] { return acceptor.raw.size() == 1 && !acceptor.raw[0]->received.empty(); }));
    EXPECT_EQ(acceptor.raw[0]->received, P + "_FILE@4294967295@nodeA@")
        << "an unset number travels unsigned";
    acceptor.raw[0]->received.clear();
    // The line closes with nothing sent, because there is no control connection to carry the
    // error, but the state and code are still set.
    data.SetError(kErrAccess, true);
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw[0]->closedByPeer; }));
    EXPECT_EQ(acceptor.raw[0]->received, "");
    EXPECT_EQ(data.GetState(), kStateIncomplete);
    EXPECT_EQ(data.GetError(), 1005);
}

TEST(TransferState, ClosingKeepsCompleteAndTheErrorCode) {
    TestNode a;
    DataSock complete(*a);
    complete.SetState(kStateComplete);
    complete.Close();
    EXPECT_EQ(complete.GetState(), kStateComplete);
    DataSock broken(*a);
    broken.SetState(kStateTransferring);
    // Closing mid-transfer turns the state to incomplete and keeps the stored code. 1013 is the
    // code the stall limit raises in the next test, and its text is compared in CP932 form.
    broken.StoreError(1013);
    broken.Close();
    EXPECT_EQ(broken.GetState(), kStateIncomplete);
    EXPECT_EQ(broken.GetState(), kStateIncomplete);
    EXPECT_EQ(broken.GetErrorText(), platform::Cp932("回線速度が遅いので切断しました"));
}

TEST(TransferState, StallLimitEndsConnectingOrTransferringAfter30000ms) {
    platform::ManualClock clock;
    TestNode a;
    // Each state gets a fresh connection while the manual clock keeps moving forward.
    for (int state : {kStateConnecting, kStateTransferring, kStateWaiting, kStateConnected}) {
        DataSock sock(*a);
        sock.SetState(state);
        clock.Advance(30000);
        sock.Tick();
        EXPECT_EQ(sock.GetError(), 0) << "exactly 30000 ms is not over, state " << state;
        // One more millisecond makes 30001 ms, which is past the limit.
        clock.Advance(1);
        sock.Tick();
        bool stalls = state == kStateConnecting || state == kStateTransferring;
        EXPECT_EQ(sock.GetError(), stalls ? 1013 : 0) << "state " << state;
    }
}

TEST(TransferState, RateAndSecondsLeft) {
    platform::ManualClock clock;
    TestNode a;
    DataSock sock(*a);
    sock.SetState(kStateTransferring); // no restart of the timer on 6
    sock.GetTimer().Reset();
    clock.Advance(500);
    // At 500 ms the bytes are counted, but no rate is worked out before the period ends.
    sock.CountBytes(1000000);
    EXPECT_EQ(sock.GetRate(), 0) << "the period has not passed";
    clock.Advance(501);
    // At 1001 ms the counts add up: 1000000 + 1002000 = 2002000 bytes over 1001 ms gives 2000, and
    // the timer starts again from 0.
    sock.CountBytes(1002000);
    EXPECT_EQ(sock.GetRate(), 2000) << "2002000 bytes in 1001 ms";
    EXPECT_EQ(sock.GetTimer().Elapsed(), 0u);

    sock.GetItemInfo().SetSize(10000000);
    sock.GetItemInfo().SetPosition(0);
    // Time left is the bytes left over the rate: (10000000 − 0) / 2000 = 5000 ms, which is 5
    // seconds.
    EXPECT_EQ(sock.GetSecondsLeft(), 5);
    sock.Close();
    EXPECT_EQ(sock.GetRate(), 0);
    EXPECT_EQ(sock.GetSecondsLeft(), 0);
}
