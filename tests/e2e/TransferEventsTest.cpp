// What the desktop tells the user of without their watching the lists
// (CTransferEvents), between whole nodes: a download completed, once per file
// however many lines fetched it; a download that ended incomplete for a reason
// of its own; a list the user asked for, once it arrived.
#include "app/CNodeActions.h"
#include "net/CBaseReceiveSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/CodePage.h"
#include "protocol/ErrorCodes.h"
#include "support/ActionPeer.h"
#include "support/LoopbackPeers.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr std::int64_t kBlock = 1000000;
using Kind = CTransferEvents::Kind;

// Every event a node's actions tell while the driver runs.
struct Told {
    explicit Told(CNodeActions& from) : actions(from) {}
    void Look() {
        for (CTransferEvents::Event& event : actions.Events().Collect())
            events.push_back(std::move(event));
    }
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const CTransferEvents::Event& event : events)
            kinds.push_back(event.kind);
        return kinds;
    }
    CNodeActions& actions;
    std::vector<CTransferEvents::Event> events;
};

// Runs `driver` until `done`, each node's events looked at every round.
bool RunUntil(TransferDriver& driver, std::vector<Told*> told, const std::function<bool()>& done,
              int realTimeoutMs = 60000) {
    return driver.RunUntil(
        [&] {
            for (Told* t : told)
                t->Look();
            return done();
        },
        realTimeoutMs);
}

CBaseReceiveSock* Download(CNode& node, std::size_t i) {
    if (i >= node.theFileReceiveList.GetSize())
        return nullptr;
    return dynamic_cast<CBaseReceiveSock*>(node.theFileReceiveList.GetAt(i)->GetDataSock());
}

int LoadedLists(CNode& node) {
    int loaded = 0;
    for (CBaseSockOpe* ope : node.theListReceiveList) {
        auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
        loaded += receiver && receiver->IsListLoaded() ? 1 : 0;
    }
    return loaded;
}

std::string Shown(const Peer& peer) {
    return "nodeB ( 127.0.0.1:" + std::to_string(peer.Port()) + " )";
}

} // namespace

TEST(TransferEvents, AListIsToldWhenTheUserAskedForItNotWhenItWasPushed) {
    Peer a("nodeA");
    Peer b("nodeB");
    a.Share("mine.txt", "mine");
    b.Share("report.pdf", "report");
    b.Share("notes.txt", "notes");
    Told toldA(*a.actions);
    Told toldB(*b.actions);
    TransferDriver driver;

    // B asks A for lists: B fetches A's list and pushes its own to A. B is
    // told of A's list; A asked for nothing.
    ASSERT_TRUE(b.actions->Nodes().AddNode("127.0.0.1", a.Port(), "nodeA").Succeeded());
    ASSERT_TRUE(b.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(RunUntil(driver, {&toldA, &toldB},
                         [&] { return LoadedLists(*a.node) == 1 && LoadedLists(*b.node) == 1; }));
    toldA.Look();
    toldB.Look();
    EXPECT_TRUE(toldA.events.empty());
    ASSERT_EQ(toldB.Kinds(), std::vector<Kind>{Kind::ListArrived});
    EXPECT_EQ(toldB.events[0].node, "nodeA ( 127.0.0.1:" + std::to_string(a.Port()) + " )");
    EXPECT_EQ(toldB.events[0].files, 1);

    // A asks B in turn: told once, with B's two files.
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(RunUntil(driver, {&toldA, &toldB}, [&] {
        return !toldA.events.empty() && LoadedLists(*a.node) == 2 && LoadedLists(*b.node) == 2;
    }));
    toldA.Look();
    toldB.Look();
    ASSERT_EQ(toldA.Kinds(), std::vector<Kind>{Kind::ListArrived});
    EXPECT_EQ(toldA.events[0].node, Shown(b));
    EXPECT_EQ(toldA.events[0].files, 2);
    EXPECT_EQ(toldB.events.size(), 1u) << "A's list pushed to B again is no news to B";
}

TEST(TransferEvents, ACompletedFileIsToldOnceWithItsFolderHoweverManyLinesFetchedIt) {
    Peer a("nodeA");
    Peer b("nodeB", true);
    const std::string bytes = TestBytes(13 * kBlock + 99, 12);
    b.Share("big.bin", bytes);
    Told told(*a.actions);
    ASSERT_TRUE(b.actions->Nodes().AddNode("127.0.0.1", a.Port(), "nodeA").Succeeded());
    ASSERT_TRUE(b.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(RunUntil(driver, {&told},
                         [&] { return a.actions->Search().ShowMatches("big").size() == 1; }));
    EXPECT_TRUE(told.events.empty()) << "B pushed its list; A did not ask";
    const SearchRow row = SearchRow::Parse(*a.actions->Search().ShowMatches("big")[0]);
    ASSERT_TRUE(
        a.actions->Search().DownloadUpRequest(row, CSearchActions::CacheChoice::Ask).Succeeded());
    ASSERT_TRUE(RunUntil(driver, {&told}, [&] {
        return Download(*a.node, 0) && Download(*a.node, 0)->GetState() == kStateTransferring;
    }));
    // A second line on the same file.
    ASSERT_TRUE(a.actions->Search()
                    .DownloadUpRequest(row, CSearchActions::CacheChoice::Resume)
                    .Succeeded());
    ASSERT_EQ(a.node->theFileReceiveList.GetSize(), 2u);
    // Both lines end complete with the file.
    ASSERT_TRUE(RunUntil(driver, {&told}, [&] {
        return PathExists(a.Dir() / "Output/big.bin") &&
               Download(*a.node, 0)->GetState() == kStateComplete &&
               Download(*a.node, 1)->GetState() == kStateComplete;
    }));
    told.Look();
    ASSERT_EQ(told.Kinds(), std::vector<Kind>{Kind::DownloadCompleted});
    EXPECT_EQ(told.events[0].file, "big.bin");
    EXPECT_EQ(told.events[0].folder, a.node->theIniFileData.Client().GetFolder());
    // B is reached over the connection it opened, from a port of its own.
    EXPECT_EQ(told.events[0].node.rfind("nodeB ( 127.0.0.1:", 0), 0u) << told.events[0].node;
}

TEST(TransferEvents, ADownloadEndedIncompleteIsToldWithWhyUnlessTheUserStoppedIt) {
    Peer a("nodeA");
    Peer b("nodeB", false, 1000000);
    b.Share("slow.bin", TestBytes(6 * kBlock + 5, 13));
    Told told(*a.actions);
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(RunUntil(driver, {&told},
                         [&] { return a.actions->Search().ShowMatches("slow").size() == 1; }));
    ASSERT_EQ(told.Kinds(), std::vector<Kind>{Kind::ListArrived});
    told.events.clear();
    const SearchRow row = SearchRow::Parse(*a.actions->Search().ShowMatches("slow")[0]);
    ASSERT_TRUE(
        a.actions->Search().DownloadDirect(row, CSearchActions::CacheChoice::Ask).Succeeded());
    auto moving = [&] {
        return Download(*a.node, 0) && Download(*a.node, 0)->GetItemInfo().GetPosition() > kBlock &&
               b.node->theFileSendList.GetSize() == 1;
    };
    ASSERT_TRUE(RunUntil(driver, {&told}, moving));

    // B's user stops the upload: A's download ends incomplete, and A is told
    // why.
    ASSERT_TRUE(b.actions->Transfers().Disconnect(TransferList::Uploads, 0).Succeeded());
    ASSERT_TRUE(RunUntil(
        driver, {&told}, [&] { return !told.events.empty(); }, 20000))
        << "state " << Download(*a.node, 0)->GetState() << " error "
        << Download(*a.node, 0)->GetError();
    ASSERT_EQ(told.Kinds(), std::vector<Kind>{Kind::DownloadFailed});
    EXPECT_EQ(told.events[0].file, "slow.bin");
    EXPECT_EQ(told.events[0].node, Shown(b));
    EXPECT_EQ(told.events[0].error, kErrPeerDisconnect);
    EXPECT_EQ(Download(*a.node, 0)->GetState(), kStateIncomplete);

    // Going on, then stopped by A's own user: nothing to tell.
    ASSERT_TRUE(a.actions->Transfers().RebuildDown(0).Succeeded());
    ASSERT_TRUE(RunUntil(driver, {&told},
                         [&] { return Download(*a.node, 0)->GetState() == kStateTransferring; }));
    ASSERT_TRUE(a.actions->Transfers().Disconnect(TransferList::Downloads, 0).Succeeded());
    ASSERT_TRUE(RunUntil(driver, {&told},
                         [&] { return Download(*a.node, 0)->GetState() == kStateIncomplete; }));
    told.Look();
    EXPECT_EQ(told.events.size(), 1u);
}

// A direct download that cannot connect goes on by itself as an up request
// over the uploader's open control connection: no failure to tell, only the
// completed file.
TEST(TransferEvents, ADirectDownloadThatFallsBackToAnUpRequestIsNoFailure) {
    Peer a("nodeA");
    Peer b("nodeB");
    b.Share("far.bin", TestBytes(2 * kBlock + 17, 21));
    Told told(*a.actions);
    ASSERT_TRUE(b.actions->Nodes().AddNode("127.0.0.1", a.Port(), "nodeA").Succeeded());
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(RunUntil(driver, {&told},
                         [&] { return a.actions->Search().ShowMatches("far").size() == 1; }));
    const SearchRow row = SearchRow::Parse(*a.actions->Search().ShowMatches("far")[0]);
    ASSERT_TRUE(b.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(RunUntil(driver, {&told}, [&] {
        const CCtrlMsgSock* fromB = a.node->theCtrlUpList.FindByHost("127.0.0.1");
        return fromB && fromB->IsOpen();
    }));
    ASSERT_TRUE(a.actions->Nodes().DeleteNode(0).Succeeded());
    ASSERT_TRUE(b.actions->Nodes().SetListening(false).Succeeded());
    told.events.clear();
    ASSERT_TRUE(
        a.actions->Search().DownloadDirect(row, CSearchActions::CacheChoice::Ask).Succeeded());
    ASSERT_TRUE(RunUntil(driver, {&told}, [&] {
        return PathExists(a.Dir() / "Output/far.bin") &&
               Download(*a.node, 0)->GetState() == kStateComplete;
    }));
    told.Look();
    EXPECT_EQ(a.node->theFileReceiveList.GetAt(0)->GetFallbackReason(), kErrConnect);
    EXPECT_EQ(told.Kinds(), std::vector<Kind>{Kind::DownloadCompleted});
}

// Without another road the failure stays, and is told once.
TEST(TransferEvents, ADirectDownloadThatCannotConnectAtAllIsToldOnce) {
    Peer a("nodeA");
    const CStringArrayData row = RowOfAClosedPort();
    Told told(*a.actions);
    ASSERT_TRUE(a.actions->Search()
                    .DownloadDirect(SearchRow::Parse(row), CSearchActions::CacheChoice::Ask)
                    .Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(RunUntil(
        driver, {&told}, [&] { return !told.events.empty(); }, 20000))
        << "state " << Download(*a.node, 0)->GetState() << " error "
        << Download(*a.node, 0)->GetError();
    const std::uint32_t toldAt = driver.Clock().Now();
    ASSERT_TRUE(RunUntil(driver, {&told}, [&] { return driver.Clock().Now() - toldAt > 5000; }));
    ASSERT_EQ(told.Kinds(), std::vector<Kind>{Kind::DownloadFailed});
    EXPECT_EQ(told.events[0].file, "f.bin");
    EXPECT_EQ(told.events[0].error, kErrConnect);
}
