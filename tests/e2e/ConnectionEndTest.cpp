// The end of a transfer, in one process over loopback: however it ends, both
// of its connections close on both nodes at once, while its row keeps its
// state, figures and message until the user clears it; clearing removes it
// at once; the descriptors a node holds come back to their idle count after
// any amount of work; a full descriptor table pauses accepting, it does not
// stop it.
#include "app/CNodeActions.h"
#include "net/CBaseReceiveSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/Clock.h"
#include "platform/ProcessLimits.h"
#include "protocol/ErrorCodes.h"
#include "store/FileUtil.h"
#include "support/ActionPeer.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sys/resource.h>

namespace {

constexpr std::int64_t kBlock = 1000000;

std::vector<CBaseSockOpeList*> TransferLists(CNode& node) {
    return {&node.theFileReceiveList, &node.theFileSendList, &node.theListReceiveList,
            &node.theListSendList};
}

// Connections of the node's transfer lists that are still open.
int OpenTransferConnections(CNode& node) {
    int open = 0;
    for (CBaseSockOpeList* list : TransferLists(node)) {
        for (CBaseSockOpe* ope : *list) {
            open += ope->GetCtrlSock() && ope->GetCtrlSock()->IsOpen() ? 1 : 0;
            open += ope->GetDataSock() && ope->GetDataSock()->IsOpen() ? 1 : 0;
        }
    }
    return open;
}

// Every list the node fetched or was sent has been loaded (its loading
// worker is done with it).
bool ListsLoaded(CNode& node) {
    for (CBaseSockOpe* ope : node.theListReceiveList) {
        auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
        if (!receiver || !receiver->IsListLoaded())
            return false;
    }
    return true;
}

CBaseSock* Data(CBaseSockOpeList& list, std::size_t i) {
    return i < list.GetSize() ? list.GetAt(i)->GetDataSock() : nullptr;
}

// Node a has registered node b, both have fetched the other's list, and every
// transfer of that exchange is over: the idle state of two nodes that know
// each other (the control connection between them stays open).
struct Pair {
    Peer a{"nodeA"};
    Peer b;
    TransferDriver driver;
    std::string file;
    int idle = -1; // descriptors of the process at that point

    explicit Pair(int uploadSpeed = 100000000, std::size_t fileSize = 54321)
        : b("nodeB", false, uploadSpeed) {
        file = b.Share("song.mp3", TestBytes(fileSize, 7));
        EXPECT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
        EXPECT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
        EXPECT_TRUE(driver.RunUntil(
            [&] { return Settled() && !a.actions->Search().ShowMatches("song").empty(); }));
        idle = platform::CountOpenDescriptors();
    }
    bool Settled() {
        return OpenTransferConnections(*a.node) == 0 && ListsLoaded(*a.node) &&
               (!b.node || (OpenTransferConnections(*b.node) == 0 && ListsLoaded(*b.node)));
    }
    CStringArrayData Row() { return *a.actions->Search().ShowMatches("song")[0]; }
};

// The descriptor limit below which exactly `free` descriptor numbers are
// not in use by this process (a new descriptor takes the lowest free number).
rlim_t LimitLeaving(int free) {
    std::set<int> used;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        used.insert(std::stoi(entry.path().filename().string()));
    int n = 0;
    for (; free > 0; ++n) {
        if (!used.count(n))
            --free;
    }
    return static_cast<rlim_t>(n);
}

} // namespace

TEST(TransferEnd, EveryEndClosesBothConnectionsOnBothNodesAndKeepsTheRows) {
    struct Case {
        const char* name;
        bool upRequest;
        std::string path;               // on b; empty: the shared file
        std::function<void(Pair&)> cut; // run once bytes moved; null: let it finish
        int downState, downError;       // a's row afterwards
        int upState, upError;           // b's row afterwards (-2: b is gone)
    };
    const Case cases[] = {
        {"complete", false, "", nullptr, kStateComplete, 0, kStateComplete, 0},
        {"complete by up request", true, "", nullptr, kStateComplete, 0, kStateComplete, 0},
        {"refused: outside the shares", false, "/etc/hostname", nullptr, kStateIncomplete, kErrPeer,
         kStateIncomplete, kErrAccess},
        {"the uploader's user cuts it", false, "",
         [](Pair& p) {
             EXPECT_TRUE(p.b.actions->Transfers().Disconnect(TransferList::Uploads, 0).Succeeded());
         },
         kStateIncomplete, kErrPeerDisconnect, kStateIncomplete, kErrUserDisconnect},
        {"the downloader's user cuts it", false, "",
         [](Pair& p) {
             EXPECT_TRUE(
                 p.a.actions->Transfers().Disconnect(TransferList::Downloads, 0).Succeeded());
         },
         kStateIncomplete, kErrUserDisconnect, kStateIncomplete, kErrPeerDisconnect},
        {"the uploader goes away", true, "", [](Pair& p) { p.b.Shut(); }, kStateIncomplete, 0, -2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool slow = c.cut != nullptr;
        Pair p(slow ? 200000 : 100000000, slow ? 3 * kBlock : 54321);
        ASSERT_GT(p.idle, 0);
        CStringArrayData row = p.Row();
        if (!c.path.empty())
            row[2] = c.path;
        const auto started =
            c.upRequest ? p.a.actions->Search().DownloadUpRequest(SearchRow::Parse(row),
                                                                  CSearchActions::CacheChoice::New)
                        : p.a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                               CSearchActions::CacheChoice::New);
        ASSERT_TRUE(started.Succeeded());
        CBaseSockOpeList& downs = p.a.node->theFileReceiveList;
        if (c.cut) {
            ASSERT_TRUE(p.driver.RunUntil(
                [&] { return Data(downs, 0) && Data(downs, 0)->GetItemInfo().GetPosition() > 0; }));
            c.cut(p);
        }
        ASSERT_TRUE(p.driver.RunUntil([&] {
            CBaseSock* down = Data(downs, 0);
            return down &&
                   (down->GetState() == kStateComplete || down->GetState() == kStateIncomplete) &&
                   p.Settled();
        })) << "both connections of the transfer closed on both nodes";

        // The rows stay as they ended, figures and message included.
        ASSERT_EQ(downs.GetSize(), 1u);
        CBaseSock* down = Data(downs, 0);
        EXPECT_EQ(down->GetState(), c.downState);
        EXPECT_EQ(down->GetError(), c.downError);
        EXPECT_EQ(down->GetItemInfo().GetSize(), FileSizeOf(p.file));
        if (slow) {
            EXPECT_GT(down->GetItemInfo().GetPosition(), 0);
        }
        if (c.downState == kStateComplete) {
            EXPECT_EQ(ReadBytes(p.a.Dir() / "Output/song.mp3"), ReadBytes(p.file));
        }
        if (c.upState != -2) {
            ASSERT_EQ(p.b.node->theFileSendList.GetSize(), 1u);
            CBaseSock* up = Data(p.b.node->theFileSendList, 0);
            EXPECT_EQ(up->GetState(), c.upState);
            EXPECT_EQ(up->GetError(), c.upError);
            // Nothing goes by itself, however long the rows wait.
            p.driver.Clock().Advance(60000);
            EXPECT_EQ(p.b.node->theFileSendList.GetSize(), 1u);
            EXPECT_EQ(p.b.node->theCtrlUpList.CountOpen(), 1)
                << "the control connection between the nodes is not a transfer's";
        }
        EXPECT_EQ(downs.GetSize(), 1u);
        EXPECT_EQ(Data(downs, 0)->GetState(), c.downState);
        if (c.upState != -2) {
            EXPECT_TRUE(
                p.driver.RunUntil([&] { return platform::CountOpenDescriptors() <= p.idle; }, 5000))
                << platform::CountOpenDescriptors() << " descriptors, " << p.idle << " idle";
        }
    }
}

TEST(TransferEnd, ClearingRemovesTheFinishedRowsAtOnce) {
    Pair p;
    ASSERT_TRUE(p.a.actions->Search()
                    .DownloadDirect(SearchRow::Parse(p.Row()), CSearchActions::CacheChoice::New)
                    .Succeeded());
    CBaseSockOpeList& downs = p.a.node->theFileReceiveList;
    CBaseSockOpeList& ups = p.b.node->theFileSendList;
    ASSERT_TRUE(p.driver.RunUntil([&] {
        return Data(downs, 0) && Data(downs, 0)->GetState() == kStateComplete && p.Settled();
    }));
    // A second download that has not started stays through the clearing.
    ASSERT_TRUE(p.a.actions->Search()
                    .DownloadDirect(SearchRow::Parse(p.Row()), CSearchActions::CacheChoice::New)
                    .Succeeded());
    ASSERT_EQ(downs.GetSize(), 2u);
    ASSERT_EQ(ups.GetSize(), 1u);

    p.a.actions->Transfers().ClearDone(TransferList::Downloads);
    p.b.actions->Transfers().ClearDone(TransferList::Uploads);
    ASSERT_EQ(downs.GetSize(), 1u) << "no tick, no addition needed";
    EXPECT_EQ(Data(downs, 0)->GetState(), kStateRegistered);
    EXPECT_EQ(ups.GetSize(), 0u);

    // The fetched and pushed lists likewise.
    ASSERT_EQ(p.a.node->theListReceiveList.GetSize(), 1u);
    p.a.actions->Lists().ClearDoneLists({0});
    EXPECT_EQ(p.a.node->theListReceiveList.GetSize(), 0u);
    ASSERT_EQ(p.a.node->theListSendList.GetSize(), 1u);
    p.a.actions->Transfers().ClearDone(TransferList::PushedLists);
    EXPECT_EQ(p.a.node->theListSendList.GetSize(), 0u);
}

TEST(TransferEnd, DescriptorsComeBackToTheIdleCountAfterManyTransfers) {
    Pair p;
    constexpr std::size_t kFiles = 30;
    for (std::size_t i = 0; i < kFiles; ++i)
        WriteBytes(p.b.Dir() / ("share/f" + std::to_string(i) + ".bin"),
                   TestBytes(1000 + i, static_cast<unsigned>(i)));
    p.b.actions->Shares().AddShareFolder(p.b.Dir() / "share");
    ASSERT_TRUE(p.driver.RunUntil([&] {
        return !p.b.actions->Shares().IsRebuildingShare() &&
               p.b.node->theSharedFileList.size() == kFiles + 2; // "0", song.mp3, the files
    }));
    // Three more list exchanges, then downloads of both kinds, some refused.
    for (std::size_t round = 0; round < 3; ++round) {
        ASSERT_TRUE(p.a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
        ASSERT_TRUE(p.driver.RunUntil(
            [&] { return p.a.node->theListReceiveList.GetSize() == round + 2 && p.Settled(); }));
    }
    std::map<std::string, CStringArrayData> named;
    for (const auto& hit : p.a.actions->Search().ShowMatches(".bin"))
        named[(*hit)[0]] = *hit;
    ASSERT_EQ(named.size(), kFiles);
    std::vector<CStringArrayData> rows;
    for (const auto& [name, row] : named)
        rows.push_back(row);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CStringArrayData row = rows[i];
        // Refused (down mode: an up request for a file outside the shares
        // builds nothing, and its row waits for the user).
        if (i % 6 == 1)
            row[2] = "/etc/hostname";
        const auto started =
            i % 3 == 0 ? p.a.actions->Search().DownloadUpRequest(SearchRow::Parse(row),
                                                                 CSearchActions::CacheChoice::New)
                       : p.a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                              CSearchActions::CacheChoice::New);
        ASSERT_TRUE(started.Succeeded());
    }
    CBaseSockOpeList& downs = p.a.node->theFileReceiveList;
    auto ended = [&] {
        for (CBaseSockOpe* ope : downs) {
            const int state = ope->GetDataSock()->GetState();
            if (state != kStateComplete && state != kStateIncomplete)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(p.driver.RunUntil([&] { return ended() && p.Settled(); }, 120000));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 6 != 1) {
            EXPECT_EQ(ReadBytes(p.a.Dir() / ("Output/" + rows[i][0])),
                      ReadBytes(p.b.Dir() / ("share/" + rows[i][0])));
        }
    }
    EXPECT_TRUE(p.driver.RunUntil([&] { return platform::CountOpenDescriptors() <= p.idle; }, 5000))
        << platform::CountOpenDescriptors() << " descriptors, " << p.idle << " idle";
}

TEST(Accepting, PausesWhileNoDescriptorIsLeftAndTakesTheWaitingConnectionsLater) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own while it checks
    // (a pipe for every look at memory): in a process whose table is full it
    // reports faults that are not there. The plain and thread-checked builds
    // run this test.
    GTEST_SKIP() << "needs a process whose descriptors are all its own";
#endif
    TestNode a;
    const int port = a.Listen();
    ASSERT_GT(port, 0);
    std::vector<bool> said;
    a->Hub().onAcceptPaused = [&](bool paused) { said.push_back(paused); };
    platform::ManualClock clock;

    // Eight connections are started; then the process may open about three
    // more descriptors, so only a few of them can be accepted.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 8; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(peers.back()->ConnectLoopback(port));
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = LimitLeaving(3);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool paused = WaitUntil([&] { return a->theJudgeList.IsAcceptPaused(); });
    PumpEvents(100);
    const std::size_t heldWhileFull = a->theJudgeList.GetSize();
    const bool listenerPaused = a->theListenSock.IsAcceptPaused();
    // Another try after the pause finds the table still full: nothing more is
    // said.
    clock.Advance(CListenSockList::kAcceptPauseMs);
    PumpEvents(50);
    const bool stillPaused = a->theListenSock.IsAcceptPaused();
    const std::size_t heldAfterRetry = a->theJudgeList.GetSize();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_TRUE(paused);
    EXPECT_GE(heldWhileFull, 3u);
    EXPECT_LT(heldWhileFull, 8u);
    EXPECT_TRUE(listenerPaused) << "the listening socket is not watched while the table is full";
    EXPECT_TRUE(stillPaused);
    EXPECT_EQ(heldAfterRetry, heldWhileFull);
    EXPECT_EQ(said, std::vector<bool>{true});

    // Descriptors are free again: after the pause the waiting connections are
    // taken, and a connection that identifies itself is answered.
    clock.Advance(CListenSockList::kAcceptPauseMs);
    ASSERT_TRUE(WaitUntil([&] { return a->theJudgeList.GetSize() == 8u; }));
    EXPECT_FALSE(a->theListenSock.IsAcceptPaused());
    EXPECT_EQ(said, (std::vector<bool>{true, false}));
    ASSERT_TRUE(peers[7]->SendString("PRT_CTRL_SIZEQUE@4294967295@peer@1.02@0@100@"));
    ASSERT_TRUE(WaitUntil([&] { return !peers[7]->received.empty(); }));
    EXPECT_EQ(peers[7]->received.rfind("PRT_CTRL_SIZEANS@", 0), 0u) << peers[7]->received;
}
