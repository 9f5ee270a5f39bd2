// Files and lists moving between nodes in one process, over loopback: every
// file is checked byte for byte where it lands.
#include "net/CBaseReceiveSock.h"
#include "net/CBaseSockOpe.h"
#include "net/CReceiveDownNodeSock.h"
#include "protocol/ErrorCodes.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"
#include "support/SharingNode.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kBlock = 1000000;

// The sharing node of these tests.
using Uploader = SharingNode;

CBaseReceiveSock* Receiver(CNode& node, std::size_t i) {
    // A reference cast: a line that is no receiver fails the test (std::bad_cast).
    return &dynamic_cast<CBaseReceiveSock&>(*node.theFileReceiveList.GetAt(i)->GetDataSock());
}

bool NothingInCache(CNode& node) {
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    ListFolder(files, folders, CacheFolder(node.ProgramFolder()));
    return files.empty();
}

// Node A, whose up requests go to an uploader played by raw connections on
// loopback: `link` is that uploader's control connection between the nodes,
// with nickname nodeB. A's download lines: one.
struct RawUploader {
    TestNode a{"nodeA"};
    int portA = -1;
    RawPeer link;

    RawUploader() {
        portA = a.Listen();
        FastLines(*a);
        a->theFileReceiveList.SetLineLimit(1);
        EXPECT_TRUE(link.ConnectLoopback(portA));
        EXPECT_TRUE(WaitUntil([&] { return link.connectError == 0; }));
        EXPECT_TRUE(link.SendString("PRT_CTRL_SIZEQUE@4294967295@nodeB@1.02@0@100@"));
        EXPECT_TRUE(WaitUntil([&] { return link.received.find("PRT_CTRL_SIZEANS@") == 0; }))
            << link.received;
    }
    // Registers an up-request download of the 5-byte file `name`; its number.
    std::string Request(const std::string& name) {
        const CStringArrayData row{name, "5", "/share/" + name, "0", "100", "nodeB", "127.0.0.1"};
        const int at = a->theFileReceiveList.StartUpRequest(
            row, *CachePathForRow(a->ProgramFolder(), row), &a->theCtrlUpList);
        return std::to_string(Line(static_cast<std::size_t>(at))->GetOperationNumber());
    }
    bool Asked(const std::string& number) const {
        return link.received.find("PRT_CTRL_REQUP@" + number + "@") != std::string::npos;
    }
    CBaseSock* Line(std::size_t i) { return a->theFileReceiveList.GetAt(i)->GetDataSock(); }
    // The uploader opens the transfer's control connection for request
    // `number` and is answered.
    void OpenControl(RawPeer& ctrl, const std::string& number) {
        ASSERT_TRUE(ctrl.ConnectLoopback(portA));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.connectError == 0; }));
        ASSERT_TRUE(ctrl.SendString("PRT_FILEUP_CTRL@" + number + "@nodeB@"));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.received.find("PRT_FILEUP_CNT_CTRL@") == 0; }))
            << ctrl.received;
    }
};

} // namespace

TEST(Download, ADownModeDownloadArrivesWholeAndLeavesNothingInTheCache) {
    Uploader up;
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    const std::string bytes = TestBytes(2 * kBlock + kBlock / 2, 1); // two and a half blocks
    const std::string path = up.Put("Movie.AVI", bytes);
    const CStringArrayData row = ListRowFor(*up.b, path);
    a->theFileReceiveList.StartDownload(row, *CachePathForRow(a->ProgramFolder(), row));
    EXPECT_EQ(Receiver(*a, 0)->GetState(), kStateRegistered);

    TransferDriver driver;
    const std::string out = a.Dir() / "Output/Movie.avi";
    ASSERT_TRUE(driver.RunUntil(
        [&] { return PathExists(out) && Receiver(*a, 0)->GetState() == kStateComplete; }));
    EXPECT_EQ(ReadBytes(out), bytes);
    EXPECT_TRUE(NothingInCache(*a)) << "the progress file is gone";
    EXPECT_EQ(Receiver(*a, 0)->GetError(), 0);
    ASSERT_TRUE(driver.RunUntil([&] {
        return up.b->theFileSendList.GetAt(0)->GetDataSock()->GetState() == kStateComplete;
    }));
}

TEST(Download, AnOutputNameThatIsTakenGetsANumber) {
    Uploader up;
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    const std::string bytes = TestBytes(12345, 2);
    const CStringArrayData row = ListRowFor(*up.b, up.Put("a.txt", bytes));
    WriteBytes(a.Dir() / "Output/a.txt", "mine");
    a->theFileReceiveList.StartDownload(row, *CachePathForRow(a->ProgramFolder(), row));
    TransferDriver driver;
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/a(2).txt"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/a(2).txt"), bytes);
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/a.txt"), "mine");
}

TEST(Download, TwoLinesOnOneFileShareItsBlocksAndOnlyTheLastMovesIt) {
    Uploader up;
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    const std::string bytes = TestBytes(13 * kBlock + 123456, 3); // 14 blocks
    const CStringArrayData row = ListRowFor(*up.b, up.Put("big.bin", bytes));
    const std::string cache = *CachePathForRow(a->ProgramFolder(), row);
    a->theFileReceiveList.StartDownload(row, cache);
    a->theFileReceiveList.StartDownload(row, cache);
    TransferDriver driver;
    int mostUsers = 0;
    ASSERT_TRUE(driver.RunUntil([&] {
        if (Receiver(*a, 0)->GetFiles().IsOpen())
            mostUsers = std::max(mostUsers, Receiver(*a, 0)->GetFiles().GetProg().GetUserCount());
        return Receiver(*a, 0)->GetState() == kStateComplete &&
               Receiver(*a, 1)->GetState() == kStateComplete &&
               PathExists(a.Dir() / "Output/big.bin");
    })) <<
        [&] {
            std::string text;
            for (std::size_t i = 0; i < 2; ++i) {
                CBaseReceiveSock* r = Receiver(*a, i);
                text += "line " + std::to_string(i) + ": state " + std::to_string(r->GetState()) +
                        " phase " + std::to_string(r->GetPhase()) + " error " +
                        std::to_string(r->GetError()) + " position " +
                        std::to_string(r->GetItemInfo().GetPosition()) + " open " +
                        std::to_string(r->IsOpen()) + "\n";
            }
            for (CBaseSockOpe* ope : up.b->theFileSendList) {
                CBaseSock* s = ope->GetDataSock();
                text += "sender: " +
                        (s ? "state " + std::to_string(s->GetState()) + " error " +
                                 std::to_string(s->GetError()) + " position " +
                                 std::to_string(s->GetItemInfo().GetPosition())
                           : std::string("none")) +
                        "\n";
            }
            return text;
        }();
    EXPECT_EQ(mostUsers, 2) << "both lines worked on the file";
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/big.bin"), bytes);
    EXPECT_FALSE(PathExists(a.Dir() / "Output/big(2).bin")) << "moved once";
    EXPECT_TRUE(NothingInCache(*a));
}

TEST(Download, FiveLinesOnOneFileEachTakeARunAndTheFileIsCompleteBeforeItMoves) {
    Uploader up;
    up.b->theIniFileData.Server().SetLineSpeed(5000000); // half a block a slice
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    const std::string bytes = TestBytes(24 * kBlock + 4321, 5); // 25 blocks
    const CStringArrayData row = ListRowFor(*up.b, up.Put("five.bin", bytes));
    const std::string cache = *CachePathForRow(a->ProgramFolder(), row);
    for (int line = 0; line < 5; ++line)
        a->theFileReceiveList.StartDownload(row, cache);
    TransferDriver driver;
    // The progress file stays readable through this handle after the last
    // line removes it, so what it held when the file moved can be read.
    int progress = -1;
    int mostUsers = 0;
    ASSERT_TRUE(driver.RunUntil([&] {
        if (progress < 0)
            progress = ::open((cache + ".prog").c_str(), O_RDONLY | O_CLOEXEC);
        for (std::size_t i = 0; i < 5; ++i) {
            CBaseReceiveSock* r = Receiver(*a, i);
            if (r->GetFiles().IsOpen())
                mostUsers = std::max(mostUsers, r->GetFiles().GetProg().GetUserCount());
        }
        for (std::size_t i = 0; i < 5; ++i) {
            if (Receiver(*a, i)->GetState() != kStateComplete)
                return false;
        }
        return PathExists(a.Dir() / "Output/five.bin");
    }));
    ASSERT_GE(progress, 0);
    std::string states(25, '\xff');
    EXPECT_EQ(::pread(progress, states.data(), states.size(), 64), 25);
    ::close(progress);
    EXPECT_EQ(states, std::string(25, '\x02')) << "every block complete before the move";
    EXPECT_EQ(mostUsers, 5) << "all five lines worked on the file";
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Receiver(*a, i)->GetError(), 0) << "line " << i;
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/five.bin"), bytes);
    EXPECT_FALSE(PathExists(a.Dir() / "Output/five(2).bin")) << "moved once";
    EXPECT_TRUE(NothingInCache(*a));
}

TEST(Download, AnInterruptedDownloadResumesFromItsProgressFile) {
    Uploader up;
    up.b->theIniFileData.Server().SetLineSpeed(10000000); // a megabyte a slice
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    const std::string bytes = TestBytes(5 * kBlock + 777, 4);
    const CStringArrayData row = ListRowFor(*up.b, up.Put("r.bin", bytes));
    const std::string cache = *CachePathForRow(a->ProgramFolder(), row);
    a->theFileReceiveList.StartDownload(row, cache);
    TransferDriver driver(10);
    ASSERT_TRUE(driver.RunUntil(
        [&] { return Receiver(*a, 0)->GetItemInfo().GetPosition() >= 2 * kBlock; }));
    up.b->theFileSendList.GetAt(0)->CloseBoth(); // the uploader goes away mid-file
    ASSERT_TRUE(driver.RunUntil([&] { return Receiver(*a, 0)->GetState() == kStateIncomplete; }));
    EXPECT_TRUE(IsResumable(cache)) << "cache and progress file are kept";
    EXPECT_FALSE(PathExists(a.Dir() / "Output/r.bin"));
    {
        CFileShareProg prog;
        ASSERT_TRUE(prog.Open(cache, -1));
        EXPECT_GE(prog.CountDone(), 2 * kBlock);
        EXPECT_EQ(prog.GetUserCount(), 0);
    }

    a->theFileReceiveList.StartDownload(row, cache, a->theFileReceiveList.GetAt(0));
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/r.bin"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/r.bin"), bytes);
    EXPECT_TRUE(NothingInCache(*a));
}

TEST(Download, UpRequestModeFromAPortZeroNode) {
    TestNode a{"nodeA"};
    int portA = a.Listen();
    FastLines(*a);
    TestNode b{"nodeB"};
    b->theIniFileData.Server().SetPort0(1);
    b->Hub().Start();
    FastLines(*b);
    MakeDirs(b.Dir() / "share");
    const std::string bytes = TestBytes(3 * kBlock + 5, 5);
    WriteBytes(b.Dir() / "share/up.bin", bytes);
    ShareFolder(*b, b.Dir() / "share");

    // B, which cannot be reached, opens the control connection to A; the
    // size answer makes B push its list to A.
    CCtrlMsgSock* toA = b->theCtrlDownList.AddNode("127.0.0.1", portA, "nodeA");
    ASSERT_TRUE(toA->Refresh());
    TransferDriver driver;
    CReceiveDownNodeSock* list = nullptr;
    ASSERT_TRUE(driver.RunUntil([&] {
        for (CBaseSockOpe* ope : a->theListReceiveList) {
            auto* r = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
            if (r && r->IsListLoaded())
                list = r;
        }
        return list != nullptr;
    }));
    ASSERT_EQ(list->GetNodeList().size(), 1u);
    const CStringArrayData row = list->GetNodeList()[0];
    EXPECT_EQ(row[4], "0") << "a port-0 node offers its files with port 0";
    EXPECT_EQ(row[6], "127.0.0.1");

    CCtrlMsgSockList* ctrlList = a->Hub().FindControlList(row[6]);
    ASSERT_EQ(ctrlList, &a->theCtrlUpList);
    a->theFileReceiveList.StartUpRequest(row, *CachePathForRow(a->ProgramFolder(), row), ctrlList);
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/up.bin"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/up.bin"), bytes);
    EXPECT_TRUE(NothingInCache(*a));
}

// An up request's line holds its place from the moment the uploader's data
// connection arrives until the uploader tells the file: the row reads
// "connected", never "incomplete" (the state of an ended transfer, which a
// node reports as over and a user may clear), and the line limit keeps the
// next request waiting. The moment between the uploader's opening and its
// file message lasts as long as the test likes.
TEST(Download, AnUpRequestLineHoldsItsPlaceUntilItsUploaderTellsTheFile) {
    RawUploader up;
    const std::string first = up.Request("one.bin");
    const std::string second = up.Request("two.bin");
    ASSERT_TRUE(WaitUntil([&] { return up.Asked(first); })) << up.link.received;

    // The uploader connects both connections of the transfer and says
    // nothing more yet.
    RawPeer ctrl;
    up.OpenControl(ctrl, first);
    RawPeer data;
    ASSERT_TRUE(data.ConnectLoopback(up.portA));
    ASSERT_TRUE(WaitUntil([&] { return data.connectError == 0; }));
    ASSERT_TRUE(data.SendString("PRT_FILEUP_FILE@" + first + "@nodeB@"));
    ASSERT_TRUE(WaitUntil([&] {
        return ctrl.received.find("PRT_FILEUP_CNT_FILE@") != std::string::npos;
    })) << ctrl.received;
    PumpEvents(100); // a start pass, had the line been let go, would run now

    ASSERT_EQ(up.a->theFileReceiveList.GetSize(), 2u);
    EXPECT_EQ(up.Line(0)->GetState(), kStateConnected) << "neither ended nor idle";
    EXPECT_EQ(up.Line(0)->GetError(), 0);
    EXPECT_EQ(up.a->theFileReceiveList.CountBusy(), 1) << "the line is still taken";
    EXPECT_EQ(up.Line(1)->GetState(), kStateRegistered);
    EXPECT_FALSE(up.Asked(second)) << "the second request waits for the line";

    // The uploader tells the file and sends it; the download completes, and
    // then the second request goes out.
    ASSERT_TRUE(ctrl.SendString("PRT_FILEUP_UPINFO@" + first + "@nodeB@/share/one.bin@5@100@"));
    ASSERT_TRUE(WaitUntil([&] {
        return ctrl.received.find("PRT_FILEUP_SENDINITUP@") != std::string::npos;
    })) << ctrl.received;
    ASSERT_TRUE(data.SendString("hello"));
    // With nothing left to fetch the line ends at once, without a stop.
    ASSERT_TRUE(WaitUntil([&] {
        return ctrl.received.find("PRT_FILEUP_SENDSTOPEND@") != std::string::npos;
    })) << ctrl.received;
    EXPECT_EQ(ctrl.received.find("PRT_FILEUP_SENDSTOP@"), std::string::npos);
    ctrl.Close();
    data.Close();
    ASSERT_TRUE(WaitUntil([&] { return PathExists(up.a.Dir() / "Output/one.bin"); }));
    EXPECT_EQ(ReadBytes(up.a.Dir() / "Output/one.bin"), "hello");
    EXPECT_EQ(up.Line(0)->GetState(), kStateComplete);
    EXPECT_TRUE(WaitUntil([&] { return up.Asked(second); })) << up.link.received;
}

// An up request ends, and lets its line go to the next request, whatever
// road its uploader's failure takes before the data connection: it reports
// an error on the transfer's control connection and closes it (10000, the
// code of every error a peer reports), it closes that connection without a
// word (1006, the up-mode connection failed), or it never connects at all
// (1006 once the stall time has passed).
TEST(Download, AnUpRequestWhoseUploaderFailsBeforeItsDataConnectionEndsAndFreesItsLine) {
    struct Case {
        const char* what;
        const char* report; // said on the transfer's control connection; null: none opened
        int error;
    } cases[] = {
        {"a report, then closed", "PRT_ERROR@1001@nodeB@", kErrPeer},
        {"closed without a word", "", kErrUpMode},
        {"never connected", nullptr, kErrUpMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ManualClock clock;
        RawUploader up;
        const std::string first = up.Request("one.bin");
        const std::string second = up.Request("two.bin");
        ASSERT_TRUE(WaitUntil([&] { return up.Asked(first); })) << up.link.received;
        RawPeer ctrl;
        if (c.report) {
            up.OpenControl(ctrl, first);
            if (*c.report) {
                ASSERT_TRUE(ctrl.SendString(c.report));
            }
            ctrl.Close();
        } else {
            // The stall time passes, a tick at a time.
            for (std::uint32_t ms = 0; ms <= CBaseSock::kStallMs; ms += 1000) {
                EXPECT_EQ(up.Line(0)->GetState(), kStateConnecting) << ms;
                clock.Advance(1000);
            }
            clock.Advance(1000);
        }
        ASSERT_TRUE(WaitUntil([&] { return up.Line(0)->GetState() == kStateIncomplete; }))
            << up.Line(0)->GetState();
        EXPECT_EQ(up.Line(0)->GetError(), c.error);
        EXPECT_EQ(up.Line(0)->GetErrorText(), GetErrorText(c.error));
        EXPECT_TRUE(WaitUntil([&] { return up.Asked(second); })) << up.link.received;
        EXPECT_EQ(up.Line(1)->GetState(), kStateConnecting);
    }
}

// A download whose connection cannot be made ends (1000) and lets its line go
// to the next one; without a control connection from the uploader it has no
// other road.
TEST(Download, ADownloadThatCannotConnectFreesItsLine) {
    TestNode a{"nodeA"};
    a.Listen();
    a->theFileReceiveList.SetLineLimit(1);
    int closed = 0;
    {
        Acceptor gone;
        closed = gone.Port();
    }
    for (const char* name : {"f.bin", "g.bin"}) {
        const CStringArrayData row = {
            name,    "10",       std::string("/s/") + name, "0", std::to_string(closed),
            "nodeB", "127.0.0.1"};
        a->theFileReceiveList.StartDownload(row, *CachePathForRow(a->ProgramFolder(), row));
    }
    ASSERT_TRUE(WaitUntil([&] { return Receiver(*a, 1)->GetError() == kErrConnect; }))
        << Receiver(*a, 1)->GetState();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Receiver(*a, i)->GetState(), kStateIncomplete) << i;
        EXPECT_EQ(Receiver(*a, i)->GetErrorText(), GetErrorText(kErrConnect)) << i;
    }
    EXPECT_EQ(a->theFileReceiveList.CountBusy(), 0);
}

TEST(Download, AnUpRequestWithoutAControlConnectionFailsAtOnce) {
    TestNode a;
    a->Hub().Start();
    a->theFileReceiveList.StartUpRequest({"f", "10", "/s/f", "0", "0", "n", "10.0.0.1"},
                                         a.Dir() / "Cashe/f__incomplete__10", &a->theCtrlDownList);
    a->theFileReceiveList.Schedule();
    const CBaseSock* receiver = a->theFileReceiveList.GetAt(0)->GetDataSock();
    EXPECT_EQ(receiver->GetError(), kErrUpMode);
    EXPECT_EQ(receiver->GetErrorText(), GetErrorText(1006));
}

TEST(ListTransfer, ASizeAnswerExchangesTheListsBothWays) {
    Uploader up;
    up.Put("fromB.txt", "bbb");
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    MakeDirs(a.Dir() / "share");
    WriteBytes(a.Dir() / "share/fromA.txt", "aaaa");
    ShareFolder(*a, a.Dir() / "share");
    CCtrlMsgSock* toB = a->theCtrlDownList.AddNode("127.0.0.1", up.port, "nodeB");
    ASSERT_TRUE(toB->Refresh());
    TransferDriver driver;
    auto loaded = [](CNode& node) -> CReceiveDownNodeSock* {
        for (CBaseSockOpe* ope : node.theListReceiveList) {
            auto* r = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
            if (r && r->IsListLoaded())
                return r;
        }
        return nullptr;
    };
    ASSERT_TRUE(driver.RunUntil([&] { return loaded(*a) && loaded(*up.b); }));
    const CReceiveDownNodeSock* listAtA = loaded(*a);
    ASSERT_NE(listAtA, nullptr);
    const auto& atA = listAtA->GetNodeList();
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0][0], "fromB.txt");
    EXPECT_EQ(atA[0][5], "nodeB");
    EXPECT_EQ(atA[0][6], "127.0.0.1") << "the host the list came from";
    const CReceiveDownNodeSock* listAtB = loaded(*up.b);
    ASSERT_NE(listAtB, nullptr);
    const auto& atB = listAtB->GetNodeList();
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0][0], "fromA.txt");
    EXPECT_EQ(atB[0][4], std::to_string(a->GetFilePort()));
    EXPECT_TRUE(NothingInCache(*a)) << "a loaded list leaves no cache file";
    EXPECT_TRUE(NothingInCache(*up.b));
}

// Both hubs ping every 30 s over a control connection on which nothing else
// is said; a side silent for more than 120 s would be ended (1014).
TEST(ControlLink, PingsEvery30sKeepAQuietControlConnectionOpen) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    const int portB = b.Listen();
    int answers = 0;
    a->Hub().onSizeAnswer = [&](CCtrlMsgSock&, std::int32_t) { ++answers; };
    CCtrlMsgSock* toB = a->theCtrlDownList.AddNode("127.0.0.1", portB, "nodeB");
    ASSERT_TRUE(toB->Refresh());
    TransferDriver driver;
    ASSERT_TRUE(driver.RunUntil([&] { return answers == 1 && b->theCtrlUpList.GetSize() == 1; }));
    CCtrlMsgSock* atB = b->theCtrlUpList.GetAt(0);
    for (int round = 0; round < 6; ++round) {
        driver.Clock().Advance(30000);
        ASSERT_TRUE(WaitUntil([&] {
            return toB->GetTimer().Elapsed() == 0 && atB->GetTimer().Elapsed() == 0;
        })) << "the pings crossed in round "
            << round;
    }
    EXPECT_TRUE(toB->IsOpen());
    EXPECT_TRUE(atB->IsOpen());
    EXPECT_EQ(toB->GetError(), 0);
    EXPECT_EQ(atB->GetError(), 0);
    EXPECT_EQ(answers, 1) << "pings are not questions";
}

// A registered node given by name is looked up off the engine thread: a
// download that is running meanwhile keeps receiving bytes while the lookup
// is pending (here for more than 5 s of engine time, until the test lets the
// answer go), and the connect goes on when the answer comes.
TEST(NameLookup, ATransferKeepsMovingWhileANodeNameIsLookedUp) {
    Uploader up;
    up.b->theIniFileData.Server().SetLineSpeed(10000000); // a megabyte a slice
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    TestNode c{"nodeC"};
    const int portC = c.Listen();
    a.Resolver().Add("nodec.example", "127.0.0.1");
    a.Resolver().Hold(true);
    const std::string bytes = TestBytes(6 * kBlock + 99, 7);
    const CStringArrayData row = ListRowFor(*up.b, up.Put("slow.bin", bytes));
    a->theFileReceiveList.StartDownload(row, *CachePathForRow(a->ProgramFolder(), row));
    auto position = [&] { return Receiver(*a, 0)->GetItemInfo().GetPosition(); };
    TransferDriver driver;
    ASSERT_TRUE(driver.RunUntil([&] { return position() > 0; }));

    std::vector<std::int32_t> answers;
    a->Hub().onSizeAnswer = [&](CCtrlMsgSock&, std::int32_t size) { answers.push_back(size); };
    CCtrlMsgSock* toC = a->theCtrlDownList.AddNode("nodec.example", portC, "nodeC");
    ASSERT_TRUE(toC->Refresh()) << "the lookup started";
    EXPECT_TRUE(toC->IsResolving());
    const std::int64_t before = position();
    const std::uint32_t since = driver.Clock().Now();
    ASSERT_TRUE(driver.RunUntil(
        [&] { return position() >= before + 2 * kBlock && driver.Clock().Now() - since >= 5000; }));
    EXPECT_EQ(a.Resolver().CountPending(), 1) << "all along the lookup was pending";
    EXPECT_TRUE(toC->IsResolving());
    EXPECT_EQ(toC->GetError(), 0);
    EXPECT_TRUE(answers.empty());

    a.Resolver().Release();
    ASSERT_TRUE(driver.RunUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(toC->GetState(), kStateConnected);
    EXPECT_EQ(toC->GetError(), 0);
    ASSERT_EQ(c->theCtrlUpList.GetSize(), 1u);
    EXPECT_EQ(c->theCtrlUpList.GetAt(0)->GetPeer().GetNickname(), "nodeA");
    const std::string out = a.Dir() / "Output/slow.bin";
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(out); }));
    EXPECT_EQ(ReadBytes(out), bytes);
}

TEST(NameLookup, ARegisteredNodeWhoseNameHasNoAddressEndsWith1000) {
    TestNode a{"nodeA"};
    a.Listen();
    CCtrlMsgSock* conn = a->theCtrlDownList.AddNode("nowhere.example", 1234, "x");
    ASSERT_TRUE(conn->Refresh());
    ASSERT_TRUE(WaitUntil([&] { return conn->GetError() == kErrConnect; }));
    EXPECT_FALSE(conn->IsOpen());
    EXPECT_EQ(conn->GetErrorText(), GetErrorText(1000));
}

TEST(Refusals, AFileRequestOutsideTheSharesOrOfNothingIsRefused) {
    Uploader up;
    up.Put("ok.txt", "fine");
    WriteBytes(up.share + "/empty.txt", "");
    MakeDirs(up.b.Dir() / "private");
    WriteBytes(up.b.Dir() / "private/secret.txt", "secret");
    ASSERT_EQ(
        ::symlink((up.b.Dir() / "private/secret.txt").c_str(), (up.share + "/link.txt").c_str()),
        0);
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {up.b.Dir() / "private/secret.txt", 1005},
        {up.share + "/../private/secret.txt", 1005},
        {up.share + "/link.txt", 1005},
        {up.share + "/empty.txt", 1002},
        {up.share + "/missing.txt", 1002},
    };
    for (const auto& c : cases) {
        RawPeer ctrl;
        RawPeer data;
        ASSERT_TRUE(ctrl.ConnectLoopback(up.port));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.connectError == 0; }));
        ASSERT_TRUE(ctrl.SendString("PRT_FILEDOWN_CTRL@9@x@"));
        ASSERT_TRUE(
            WaitUntil([&] { return ctrl.received == "PRT_FILEDOWN_CNT_CTRL@4294967295@nodeB@"; }));
        ctrl.received.clear();
        ASSERT_TRUE(data.ConnectLoopback(up.port));
        ASSERT_TRUE(WaitUntil([&] { return data.connectError == 0; }));
        ASSERT_TRUE(data.SendString("PRT_FILEDOWN_FILE@9@x@"));
        ASSERT_TRUE(
            WaitUntil([&] { return ctrl.received == "PRT_FILEDOWN_CNT_FILE@4294967295@nodeB@"; }));
        ctrl.received.clear();
        ASSERT_TRUE(ctrl.SendString("PRT_FILEDOWN_SENDINIT@9@x@" + c.path + "@0@1000000@"));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.closedByPeer; })) << c.path;
        EXPECT_EQ(ctrl.received, "PRT_ERROR@" + std::to_string(c.code) + "@nodeB@") << c.path;
        EXPECT_EQ(data.received, "") << "no byte of " << c.path;
    }
}

// Two nodes over IPv6: A registers B as "::1", fetches its list (whose rows
// name B by the address the list came from) and downloads a file from it.
TEST(IPv6, AListFetchAndADownloadBetweenTwoNodesOnIPv6Loopback) {
    {
        const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            GTEST_SKIP() << "this machine has no IPv6";
        ::close(probe);
    }
    Uploader up;
    const std::string bytes = TestBytes(kBlock + kBlock / 3, 7);
    up.Put("six.bin", bytes);
    TestNode a{"nodeA"};
    a.Listen();
    FastLines(*a);
    CCtrlMsgSock* toB = a->theCtrlDownList.AddNode("::1", up.port, "nodeB");
    EXPECT_EQ(toB->GetDisplayName(), "nodeB ( [::1]:" + std::to_string(up.port) + " )");
    ASSERT_TRUE(toB->Refresh());
    TransferDriver driver;
    CReceiveDownNodeSock* list = nullptr;
    ASSERT_TRUE(driver.RunUntil([&] {
        for (CBaseSockOpe* ope : a->theListReceiveList) {
            auto* r = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
            if (r && r->IsListLoaded())
                list = r;
        }
        return list != nullptr;
    }));
    ASSERT_EQ(list->GetNodeList().size(), 1u);
    const CStringArrayData row = list->GetNodeList()[0];
    EXPECT_EQ(row[0], "six.bin");
    EXPECT_EQ(row[6], "::1") << "the host the list came from, without brackets";
    EXPECT_EQ(row[4], std::to_string(up.port));

    a->theFileReceiveList.StartDownload(row, *CachePathForRow(a->ProgramFolder(), row));
    const std::string out = a.Dir() / "Output/six.bin";
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(out); }));
    EXPECT_EQ(ReadBytes(out), bytes);
    EXPECT_TRUE(NothingInCache(*a));
}
