// The mechanics of the transfer lists: scheduling against the line limit,
// pairing connections, dropping finished operations.
#include "manage/CReceiveFileSockList.h"
#include "manage/CSendSockList.h"
#include "platform/Clock.h"
#include "protocol/MessageNames.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"

#include <gtest/gtest.h>

namespace {

// A download registered with a companion that will connect to `port`.
class FakeDownload : public CBaseSock {
public:
    // Only says it is a file receiver, so the list treats it as a download whose data connection
    // it may start.
    explicit FakeDownload(CNode& node) : CBaseSock(node, kPrtFileDown) {}
    bool IsFileReceiver() const override { return true; }
};

class FakeUpload : public CBaseSock {
public:
    explicit FakeUpload(CNode& node) : CBaseSock(node, kPrtFileDown) {}
    bool IsSender() const override { return true; }
    // Counts the calls, so a test can see that the list gave this upload a line.
    void StartSending() override { ++starts; }
    int starts = 0;
};

class FakeUpReceiver : public CBaseSock {
public:
    explicit FakeUpReceiver(CNode& node) : CBaseSock(node, kPrtFileUp) {}
    bool IsFileReceiver() const override { return true; }
    bool IsUpFileReceiver() const override { return true; }
};

CBaseSockOpe* RegisterDownload(CNode& node, CReceiveFileSockList& list, int port) {
    auto* data = new FakeDownload(node);
    // A control socket and a fake data socket share one operation; SetPeerBoth gives both the
    // loopback port of the uploader.
    auto* ope = new CBaseSockOpe(new CFileCtrlComSock(node, kPrtFileDown), data);
    CConnectIPData peer;
    peer.SetHost("127.0.0.1");
    peer.SetPort(port);
    ope->SetPeerBoth(peer);
    // The data socket is set to kStateRegistered before Add, so it is already schedulable when it
    // joins the list.
    data->SetState(kStateRegistered);
    list.Add(ope);
    return ope;
}

// Two uploads queued in a list of one line.
std::pair<FakeUpload*, FakeUpload*> QueueTwoUploads(CNode& node, CSendSockList& uploads) {
    // One line lets only one of the two uploads start on its own.
    uploads.SetLineLimit(1);
    auto* first = new FakeUpload(node);
    auto* second = new FakeUpload(node);
    uploads.Add(new CBaseSockOpe(nullptr, first));
    uploads.Add(new CBaseSockOpe(nullptr, second));
    first->SetState(kStateWaiting);
    second->SetState(kStateWaiting);
    return {first, second};
}

} // namespace

TEST(Scheduling, ALimitOfTwoStartsTheFirstTwoInOrder) {
    TestNode a;
    Acceptor uploader;
    CReceiveFileSockList list(*a);
    list.SetLineLimit(2);
    std::vector<CBaseSockOpe*> ops;
    for (int i = 0; i < 5; ++i)
        ops.push_back(RegisterDownload(*a, list, uploader.Port()));
    list.Schedule();
    // The first Schedule moves entries 0 and 1 to kStateConnecting and leaves 2 to 4 registered.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ops[static_cast<std::size_t>(i)]->GetDataSock()->GetState(),
                  i < 2 ? kStateConnecting : kStateRegistered)
            << i;
    // The two connecting entries fill both lines, so the second Schedule starts nothing.
    EXPECT_EQ(list.CountBusy(), 2);
    list.Schedule();
    EXPECT_EQ(ops[2]->GetDataSock()->GetState(), kStateRegistered) << "no line is free";

    ops[0]->GetDataSock()->SetState(kStateComplete);
    // Completing entry 0 frees one line, which goes to entry 2, the first registered one in order;
    // entry 3 keeps waiting.
    list.Schedule();
    EXPECT_EQ(ops[2]->GetDataSock()->GetState(), kStateConnecting) << "the next in order";
    EXPECT_EQ(ops[3]->GetDataSock()->GetState(), kStateRegistered);
}

TEST(Scheduling, AQueuedDownloadOccupiesALineAndAQueuedUploadDoesNot) {
    TestNode a;
    CReceiveFileSockList downloads(*a);
    downloads.SetLineLimit(1);
    auto* waiting = new FakeDownload(*a);
    downloads.Add(new CBaseSockOpe(nullptr, waiting));
    waiting->SetState(kStateWaiting);
    // A waiting download counts as busy, so it holds the only line.
    EXPECT_EQ(downloads.CountBusy(), 1);

    CSendSockList uploads;
    auto [first, second] = QueueTwoUploads(*a, uploads);
    // Waiting uploads do not count as busy, so Schedule gives the line to the first and calls its
    // StartSending once.
    EXPECT_EQ(uploads.CountBusy(), 0);
    uploads.Schedule();
    EXPECT_EQ(first->GetState(), kStateTransferring);
    EXPECT_EQ(first->starts, 1);
    EXPECT_EQ(second->GetState(), kStateWaiting);

    // StartSend skips the line check, so the second upload starts even though the line is taken.
    uploads.StartSend(uploads.GetAt(1));
    EXPECT_EQ(second->GetState(), kStateTransferring) << "the user may start one beyond the limit";
}

TEST(Scheduling, ALimitOfZeroStartsNothing) {
    TestNode a;
    Acceptor uploader;
    CReceiveFileSockList list(*a);
    list.SetLineLimit(0);
    CBaseSockOpe* ope = RegisterDownload(*a, list, uploader.Port());
    list.Schedule();
    // With no lines at all, a registered download never leaves kStateRegistered.
    EXPECT_EQ(ope->GetDataSock()->GetState(), kStateRegistered);
}

TEST(Pairing, AnUpReceiverReplacesItsPlaceholderAndKeepsTheRequest) {
    TestNode a;
    CReceiveFileSockList list(*a);
    auto* placeholder = new FakeUpReceiver(*a);
    // The placeholder carries operation number 7, a row and position 4. These are what an arriving
    // receiver must take over.
    placeholder->SetOperationNumber(7);
    placeholder->GetItemInfo().SetRow({"f", "10", "/s/f", "0", "100", "n", "h"});
    placeholder->GetItemInfo().SetPosition(4);
    // A plain download sits before the placeholder, so the match has to skip it.
    list.Add(new CBaseSockOpe(nullptr, new FakeDownload(*a)));
    list.Add(new CBaseSockOpe(nullptr, placeholder));
    auto* arrived = new FakeUpReceiver(*a);
    arrived->SetOperationNumber(7);
    // The arrival with the same number 7 takes the placeholder's slot at index 1 without changing
    // the list's size, and inherits its row and position.
    EXPECT_TRUE(list.AttachDataSock(arrived));
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list.GetAt(1)->GetDataSock(), arrived) << "same entry, same place";
    EXPECT_EQ(arrived->GetItemInfo().GetRow()[2], "/s/f");
    EXPECT_EQ(arrived->GetItemInfo().GetPosition(), 4);

    // Its companion then joins that entry, and only that one.
    auto* ctrl = new CFileCtrlComSock(*a, kPrtFileUp);
    ctrl->SetOperationNumber(7);
    // The companion with number 7 joins the entry at index 1; one with number 0 matches nothing
    // and gets a third entry.
    list.AttachCtrlSock(ctrl);
    EXPECT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list.GetAt(1)->GetCtrlSock(), ctrl);
    auto* stranger = new CFileCtrlComSock(*a, kPrtFileUp);
    stranger->SetOperationNumber(0);
    list.AttachCtrlSock(stranger);
    EXPECT_EQ(list.GetSize(), 3u) << "a companion nothing waits for starts its own operation";
}

TEST(Pairing, AFinishedOperationIsDroppedAfter5000ms) {
    platform::ManualClock clock;
    TestNode a;
    CReceiveFileSockList list(*a);
    auto* data = new FakeDownload(*a);
    list.Add(new CBaseSockOpe(nullptr, data));
    // A dead entry is kept through 5000 ms and dropped on the first Schedule after that, at 5001.
    data->SetState(kStateDead);
    clock.Advance(5000);
    list.Schedule();
    EXPECT_EQ(list.GetSize(), 1u);
    clock.Advance(1);
    list.Schedule();
    EXPECT_EQ(list.GetSize(), 0u);
}

TEST(Pairing, ACompanionWhoseDataConnectionNeverComesIsDropped) {
    platform::ManualClock clock;
    TestNode a;
    CSendSockList list;
    Acceptor peer;
    auto* ctrl = new CFileCtrlComSock(*a, kPrtFileDown);
    ctrl->SetPeerAddress("127.0.0.1", peer.Port(), "p");
    // The companion is connected but no data connection ever joins it; it is kept through 30000 ms
    // and dropped at 30001.
    ASSERT_TRUE(ctrl->Connect());
    list.AttachCtrlSock(ctrl);
    clock.Advance(30000);
    list.Schedule();
    EXPECT_EQ(list.GetSize(), 1u);
    clock.Advance(1);
    list.Schedule();
    EXPECT_EQ(list.GetSize(), 0u);

    auto* closed = new CFileCtrlComSock(*a, kPrtFileDown);
    // A companion that was never connected is dropped on the very next Schedule, with no waiting
    // time.
    list.AttachCtrlSock(closed);
    list.Schedule();
    EXPECT_EQ(list.GetSize(), 0u) << "a closed companion alone is dropped at once";
}

TEST(Totals, SumOfRatesOfTransferringEntries) {
    TestNode a;
    CSendSockList list;
    auto* moving = new FakeUpload(*a);
    auto* idle = new FakeUpload(*a);
    list.Add(new CBaseSockOpe(nullptr, moving));
    list.Add(new CBaseSockOpe(nullptr, idle));
    moving->SetState(kStateTransferring);
    idle->SetState(kStateWaiting);
    // Starting from −1 shows that GetTotals writes both values. Only the transferring entry is
    // counted, and its rate is 0 because it moved no bytes.
    int rate = -1;
    int count = -1;
    list.GetTotals(rate, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rate, 0);
}

// An upload that waited in the queue longer than the stall limit gets its
// line and must not be ended at once as slow: the limit counts from the
// moment the line is given, before its thread has sent a byte.
TEST(Scheduling, AnUploadThatQueuedPastTheStallLimitIsNotEndedWhenItStarts) {
    platform::ManualClock clock;
    TestNode a;
    CSendSockList uploads;
    auto [first, second] = QueueTwoUploads(*a, uploads);
    uploads.Schedule();
    ASSERT_EQ(first->GetState(), kStateTransferring);
    for (int second_ = 0; second_ < 40; ++second_) {
        clock.Advance(1000);
        // Resetting the first upload's timer each second stands for bytes moving, so it is never
        // judged stalled during the 40 s the second waits.
        first->GetTimer().Reset(); // the first line moves bytes all along
        uploads.Schedule();
    }
    ASSERT_EQ(second->GetState(), kStateWaiting);
    first->SetState(kStateComplete);
    uploads.Schedule(); // the line goes to the second upload
    ASSERT_EQ(second->GetState(), kStateTransferring);
    // The stall time counts from when the line was given, so a pass right after the start leaves
    // the error at 0.
    uploads.Schedule(); // an immediate next pass, before any byte went out
    EXPECT_EQ(second->GetError(), 0);
    clock.Advance(30001);
    // 30001 ms with no timer reset is over the stall limit, so the upload gets error 1013.
    uploads.Schedule();
    EXPECT_EQ(second->GetError(), 1013) << "a line that then moves nothing still stalls";
}

// A node's lists start a queued transfer from the event loop as soon as it is
// queued or a line frees, without waiting for the next tick: here the
// one-second tick never comes (its clock does not move).
TEST(Scheduling, AQueuedTransferStartsAsSoonAsALineIsFree) {
    TestNode a;
    a.Listen();
    Acceptor uploader;
    CReceiveFileSockList& downloads = a->theFileReceiveList;
    downloads.SetLineLimit(1);
    CBaseSockOpe* first = RegisterDownload(*a, downloads, uploader.Port());
    CBaseSockOpe* second = RegisterDownload(*a, downloads, uploader.Port());
    auto state = [](CBaseSockOpe* ope) { return ope->GetDataSock()->GetState(); };
    // RegisterDownload only adds the entry; the start comes later, from the node's event loop.
    EXPECT_EQ(state(first), kStateRegistered) << "nothing starts inside the registering call";
    ASSERT_TRUE(WaitUntil([&] { return state(first) == kStateConnecting; }));
    // Pumping 50 events gives the loop room to start the second download wrongly; it must stay
    // registered.
    PumpEvents(50);
    EXPECT_EQ(state(second), kStateRegistered) << "the line is taken";
    first->GetDataSock()->SetState(kStateComplete);
    ASSERT_TRUE(WaitUntil([&] { return state(second) == kStateConnecting; }));
    CBaseSockOpe* third = RegisterDownload(*a, downloads, uploader.Port());
    PumpEvents(50);
    EXPECT_EQ(state(third), kStateRegistered);
    // Raising the limit frees a line at once, and the third download starts without a tick.
    downloads.SetLineLimit(2);
    ASSERT_TRUE(WaitUntil([&] { return state(third) == kStateConnecting; }))
        << "a raised limit frees a line";

    // The node's own send list behaves the same for uploads: one starts, the second waits, and the
    // second starts once the first completes.
    auto [up1, up2] = QueueTwoUploads(*a, a->theFileSendList);
    ASSERT_TRUE(WaitUntil([&] { return up1->GetState() == kStateTransferring; }));
    EXPECT_EQ(up1->starts, 1);
    PumpEvents(50);
    EXPECT_EQ(up2->GetState(), kStateWaiting) << "the line is taken";
    up1->SetState(kStateComplete);
    ASSERT_TRUE(WaitUntil([&] { return up2->GetState() == kStateTransferring; }));
    EXPECT_EQ(up2->starts, 1);
}
