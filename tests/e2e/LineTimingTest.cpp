// How long a line waits between the messages that end or continue it, over
// loopback: no line waits a fixed time. Where the sender's answer says that
// nothing is in flight the line jumps on at once (the engine clock barely
// moves and the transfer still ends); where bytes may still be on their way
// the line goes on on a new pair of connections, and no stale byte lands. A
// peer that keeps the old fixed waits is served whole. Every file is checked
// byte for byte where it lands.
#include "net/CBaseReceiveSock.h"
#include "net/CBaseSendSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "protocol/ErrorCodes.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"
#include "support/SharingNode.h"
#include "support/StandInUploader.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kBlock = 1000000;
// Less engine time than any fixed wait of a line takes: the scheduler's
// tick (1000 ms) and the longest wait before a stop is answered (1000 ms).
// A transfer that ends within it waited for none.
constexpr std::uint32_t kNoFixedWait = 900;

// The row a stand-in uploader's list would offer for `path`.
CStringArrayData RowFor(const std::string& path, std::int64_t size, int port,
                        const std::string& nickname) {
    return {GetPathFileName(path),
            std::to_string(size),
            path,
            "0",
            std::to_string(port),
            nickname,
            "127.0.0.1"};
}

// The sharing node of these tests.
using Uploader = SharingNode;

struct Downloader {
    TestNode a{"nodeA"};
    explicit Downloader(int lines = 5) {
        a.Listen();
        FastLines(*a);
        a->theIniFileData.Client().SetLineNum(lines);
        a->Hub().ApplySettings();
    }
    void Get(const CStringArrayData& row, int lines = 1) {
        const std::string cache = *CachePathForRow(a->ProgramFolder(), row);
        for (int line = 0; line < lines; ++line)
            a->theFileReceiveList.StartDownload(row, cache);
    }
    std::string Out(const std::string& name) const { return a.Dir() / ("Output/" + name); }
    bool NothingInCache() {
        std::vector<CFileData> files;
        std::vector<std::string> folders;
        ListFolder(files, folders, CacheFolder(a->ProgramFolder()));
        return files.empty();
    }
    // Every line of every download has ended.
    bool AllEnded() {
        for (CBaseSockOpe* ope : a->theFileReceiveList) {
            if (ope->GetDataSock()->IsOpen())
                return false;
        }
        return true;
    }
};

std::string Lines(CNode& node) {
    std::string text;
    for (CBaseSockOpe* ope : node.theFileReceiveList) {
        auto* r = dynamic_cast<CBaseReceiveSock*>(ope->GetDataSock());
        text += "line: state " + std::to_string(r->GetState()) + " phase " +
                std::to_string(r->GetPhase()) + " error " + std::to_string(r->GetError()) +
                " position " + std::to_string(r->GetItemInfo().GetPosition()) + "\n";
    }
    return text;
}

} // namespace

// A line whose run leaves nothing to fetch ends at once, the sender
// acknowledges a stop as soon as its bytes have arrived, and a queued
// download starts at once: so downloads end while the engine clock moves
// less than any of the old waits. Five and ten lines on one file meet in the
// middle and end complete, each without an error.
TEST(LineEnd, DownloadsEndWithoutAFixedWaitWhereNothingIsInFlight) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> sizes;
        int linesEach;
        // Engine time per round of the driver, and in all.
        std::uint32_t stepMs;
        std::uint32_t budgetMs;
    } cases[] = {
        {"ends at a block boundary", {2 * kBlock}, 1, 1, kNoFixedWait},
        {"ends in the middle of a block", {2 * kBlock + kBlock / 3}, 1, 1, kNoFixedWait},
        {"smaller than one slice", {1000}, 1, 1, kNoFixedWait},
        {"zero bytes", {0}, 1, 1, kNoFixedWait},
        {"five files on five lines",
         {kBlock, 3 * kBlock + 7, 17, 2 * kBlock, kBlock - 1},
         1,
         1,
         kNoFixedWait},
        // Lines paced at 5 MB/s in real time meet in the middle; the engine
        // clock runs on meanwhile (how long a jump takes is checked below).
        {"five lines on one file", {9 * kBlock + 11}, 5, 100, UINT32_MAX},
        {"ten lines on one file", {25 * kBlock}, 10, 100, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Uploader up;
        Downloader down;
        std::vector<std::pair<std::string, std::string>> files;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            files.emplace_back(name, TestBytes(static_cast<std::size_t>(c.sizes[i]),
                                               static_cast<unsigned>(i + 1)));
            down.Get(ListRowFor(*up.b, up.Put(name, files.back().second)), c.linesEach);
        }
        if (c.linesEach > 1)
            up.b->theIniFileData.Server().SetLineSpeed(5000000); // lines meet mid-file
        TransferDriver driver(c.stepMs, c.budgetMs);
        ASSERT_TRUE(driver.RunUntil(
            [&] {
                for (const auto& [name, bytes] : files) {
                    if (!PathExists(down.Out(name)))
                        return false;
                }
                return down.AllEnded();
            },
            30000))
            << Lines(*down.a) << "engine time spent: " << driver.Spent();
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(ReadBytes(down.Out(name)) == bytes) << name;
        EXPECT_TRUE(down.NothingInCache());
        // Every line ended complete and without an error, those that found
        // nothing left to fetch too.
        for (CBaseSockOpe* ope : down.a->theFileReceiveList) {
            EXPECT_EQ(ope->GetDataSock()->GetState(), kStateComplete);
            EXPECT_EQ(ope->GetDataSock()->GetError(), kErrNone);
        }
    }
}

// A list ends at the end of its file as well: both lists of a size answer
// arrive while the engine clock moves less than any old wait.
TEST(LineEnd, ListsArriveWithoutAFixedWait) {
    Uploader up;
    for (int i = 0; i < 300; ++i)
        WriteBytes(up.share + "/song" + std::to_string(i) + ".ogg", "x");
    ShareFolder(*up.b, up.share);
    Downloader down;
    CCtrlMsgSock* toB = down.a->theCtrlDownList.AddNode("127.0.0.1", up.port, "nodeB");
    ASSERT_TRUE(toB->Refresh());
    auto loaded = [](CNode& node) -> const CReceiveDownNodeSock* {
        for (CBaseSockOpe* ope : node.theListReceiveList) {
            auto* r = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
            if (r && r->IsListLoaded())
                return r;
        }
        return nullptr;
    };
    TransferDriver driver(1, kNoFixedWait);
    ASSERT_TRUE(driver.RunUntil([&] { return loaded(*down.a) && loaded(*up.b); }, 30000));
    EXPECT_EQ(loaded(*down.a)->GetNodeList().size(), 300u);
    EXPECT_EQ(loaded(*down.a)->GetState(), kStateComplete);
    EXPECT_EQ(loaded(*up.b)->GetState(), kStateComplete);
}

// A peer that answers a stop only after the old fixed 1000 ms (and handles
// nothing else of the line meanwhile) is served whole: one line, and two
// lines that meet in the middle of the file, where each late answer ends the
// line's transfer and its next run goes on a new pair of connections.
TEST(LineEnd, APeerThatKeepsTheOldWaitsIsDownloadedWhole) {
    struct Case {
        const char* name;
        std::int64_t size;
        int lines;
    } cases[] = {
        {"one line", 2 * kBlock + kBlock / 2, 1},
        {"two lines on one file", 6 * kBlock + 12345, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = TestBytes(static_cast<std::size_t>(c.size), 9);
        StandInUploader peer(bytes);
        Downloader down;
        down.Get(RowFor("/share/old.bin", c.size, peer.Port(), "standin"), c.lines);
        TransferDriver driver;
        ASSERT_TRUE(driver.RunUntil(
            [&] { return PathExists(down.Out("old.bin")) && down.AllEnded(); }, 30000))
            << Lines(*down.a);
        EXPECT_TRUE(ReadBytes(down.Out("old.bin")) == bytes) << "byte for byte";
        EXPECT_TRUE(down.NothingInCache());
        const auto stops = peer.Find("heard _SENDSTOP");
        const auto answers = peer.Find("said _SENDSTOPOK");
        ASSERT_EQ(stops.size(), answers.size());
        for (std::size_t i = 0; i < stops.size(); ++i)
            EXPECT_GE(answers[i].at - stops[i].at, peer.stopAnswerMs) << "the peer's own wait";
        // Every pair of connections began with "_SENDINIT" and ended with
        // "_SENDSTOPEND"; no line jumped on a connection after a late answer.
        EXPECT_EQ(peer.Find("heard _SENDSTOPEND").size(), peer.Find("heard _SENDINIT").size());
        EXPECT_GE(peer.Find("heard _SENDINIT").size(), static_cast<std::size_t>(c.lines));
        EXPECT_TRUE(peer.Find("heard _SENDINFO").empty());
    }
}

namespace {

// A cache of `size` bytes whose block 2 is complete already (as another line
// left it), so a line that starts at block 0 stops at the end of block 1.
std::string CacheWithBlockTwoDone(Downloader& down, const CStringArrayData& row,
                                  const std::string& bytes) {
    const std::string cache = *CachePathForRow(down.a->ProgramFolder(), row);
    std::string cached(bytes.size(), '\0');
    cached.replace(2 * kBlock, kBlock, bytes, 2 * kBlock, kBlock);
    MakeDirs(CacheFolder(down.a->ProgramFolder()));
    WriteBytes(cache, cached);
    std::string progress(64, '\0');
    progress += std::string{'\0', '\0', '\2', '\0', '\0'};
    WriteBytes(cache + ".prog", progress);
    return cache;
}

} // namespace

// A line that stops in the middle of the file (the next block is done):
// - answered at once, by a sender that answers only once its bytes have
//   arrived, it jumps on the same connection at once;
// - answered after the fixed 1000 ms, by a sender that cannot tell and that
//   still writes bytes of the old run after its answer (a slow stop), it
//   ends that transfer and takes its next run on a new pair of connections:
//   none of those bytes lands anywhere.
// At the end it ends at once, without a stop. The row keeps its id
// throughout.
TEST(LineJump, GoesOnAtOnceAfterACertainAnswerAndOnANewLineAfterALateOne) {
    struct Case {
        const char* name;
        std::uint32_t answerMs;
        std::size_t staleBytes;
        bool newLine;
    } cases[] = {
        {"answered at once: same connection", 0, 0, false},
        {"answered late, stale bytes after the answer: new line", 1000, 300000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t size = 4 * kBlock + 654321;
        const std::string bytes = TestBytes(static_cast<std::size_t>(size), 11);
        StandInUploader peer(bytes);
        peer.stopAnswerMs = c.answerMs;
        peer.staleBytes = c.staleBytes;
        peer.staleAfterMs = 500;
        Downloader down;
        const CStringArrayData row = RowFor("/share/mid.bin", size, peer.Port(), "standin");
        CacheWithBlockTwoDone(down, row, bytes);
        down.Get(row);
        const std::uint64_t id = down.a->theFileReceiveList.GetAt(0)->GetDataSock()->GetId();

        TransferDriver driver;
        ASSERT_TRUE(driver.RunUntil(
            [&] { return PathExists(down.Out("mid.bin")) && down.AllEnded(); }, 30000))
            << Lines(*down.a);
        EXPECT_TRUE(ReadBytes(down.Out("mid.bin")) == bytes) << "byte for byte";
        ASSERT_EQ(down.a->theFileReceiveList.GetSize(), 1u);
        EXPECT_EQ(down.a->theFileReceiveList.GetAt(0)->GetDataSock()->GetId(), id);

        const auto answers = peer.Find("said _SENDSTOPOK");
        const auto inits = peer.Find("heard _SENDINIT");
        const auto jumps = peer.Find("heard _SENDINFO");
        const auto ends = peer.Find("heard _SENDSTOPEND");
        // One stop, in the middle; at the end nothing is left to fetch and
        // the line ends without one.
        ASSERT_EQ(answers.size(), 1u);
        if (c.newLine) {
            ASSERT_EQ(inits.size(), 2u) << "a second pair of connections";
            EXPECT_TRUE(jumps.empty());
            ASSERT_EQ(ends.size(), 2u);
            EXPECT_LT(ends[0].at - answers[0].at, kNoFixedWait) << "ended at once";
            EXPECT_LT(inits[1].at - ends[0].at, kNoFixedWait) << "the next run at once";
            EXPECT_TRUE(peer.Find("stale").empty())
                << "the old run's connection was gone before its late bytes could follow";
        } else {
            ASSERT_EQ(inits.size(), 1u);
            ASSERT_EQ(jumps.size(), 1u);
            EXPECT_LT(jumps[0].at - answers[0].at, kNoFixedWait) << "no drain";
        }
        ASSERT_FALSE(ends.empty());
        EXPECT_GT(ends.back().at, answers.back().at);
    }
}

// However lines meet (a file of whole blocks, with a tail of one byte or of
// half a block; one, five or ten lines) and whichever sender (a node that
// answers once its bytes arrived, or one that answers after the fixed wait
// and writes stale bytes after its answer), every file arrives byte for
// byte and nothing stays in the cache.
TEST(LineJump, EveryFileArrivesWholeHoweverItsLinesMeet) {
    const std::int64_t sizes[] = {12 * kBlock, 12 * kBlock + 1, 12 * kBlock + kBlock / 2};
    const int lineCounts[] = {1, 5, 10};
    for (const bool standIn : {false, true}) {
        for (const std::int64_t size : sizes) {
            for (const int lines : lineCounts) {
                SCOPED_TRACE((standIn ? "stand-in, size " : "node, size ") + std::to_string(size) +
                             ", lines " + std::to_string(lines));
                const std::string bytes =
                    TestBytes(static_cast<std::size_t>(size), static_cast<unsigned>(lines));
                Downloader down(lines);
                std::unique_ptr<StandInUploader> peer;
                std::unique_ptr<Uploader> node;
                CStringArrayData row;
                if (standIn) {
                    peer = std::make_unique<StandInUploader>(bytes);
                    peer->staleBytes = 200000;
                    peer->staleAfterMs = 300;
                    row = RowFor("/share/meet.bin", size, peer->Port(), "standin");
                } else {
                    node = std::make_unique<Uploader>();
                    node->b->theIniFileData.Server().SetLineSpeed(5000000);
                    row = ListRowFor(*node->b, node->Put("meet.bin", bytes));
                }
                down.Get(row, lines);
                TransferDriver driver;
                ASSERT_TRUE(driver.RunUntil(
                    [&] { return PathExists(down.Out("meet.bin")) && down.AllEnded(); }, 60000))
                    << Lines(*down.a);
                EXPECT_TRUE(ReadBytes(down.Out("meet.bin")) == bytes) << "byte for byte";
                EXPECT_TRUE(down.NothingInCache());
            }
        }
    }
}

// The sender answers a stop once its thread has ended and the receiving host
// has acknowledged every byte; with bytes still unacknowledged it answers at
// 1000 ms at the latest. Nothing else of the transfer is handled in between.
TEST(StopAnswer, ComesWhenTheBytesHaveArrivedAndAt1000msAtTheLatest) {
    struct Case {
        const char* name;
        bool receiverReads;
    } cases[] = {{"the receiver reads what was sent", true},
                 {"the receiver reads nothing more", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock clock;
        Uploader up;
        const std::string path =
            up.Put("big.bin", TestBytes(static_cast<std::size_t>(30 * kBlock), 3));
        RawPeer ctrl;
        ASSERT_TRUE(ctrl.ConnectLoopback(up.port));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.connectError == 0; }));
        ASSERT_TRUE(ctrl.SendString("PRT_FILEDOWN_CTRL@9@x@"));
        ASSERT_TRUE(WaitUntil([&] { return !ctrl.received.empty(); }));
        ctrl.received.clear();
        // The data connection: a plain socket with a small window, read only
        // when the case says so.
        const int data = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int window = 4096;
        ::setsockopt(data, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(up.port));
        ASSERT_EQ(::connect(data, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        const std::string opening = "PRT_FILEDOWN_FILE@9@x@";
        ASSERT_EQ(::send(data, opening.data(), opening.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(opening.size()));
        ASSERT_TRUE(WaitUntil([&] { return !ctrl.received.empty(); }));
        ctrl.received.clear();
        ASSERT_TRUE(ctrl.SendString("PRT_FILEDOWN_SENDINIT@9@x@" + path + "@0@100000000@"));
        CBaseSendSock* sender = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            if (up.b->theFileSendList.GetSize() == 1)
                sender =
                    dynamic_cast<CBaseSendSock*>(up.b->theFileSendList.GetAt(0)->GetDataSock());
            return sender && sender->GetItemInfo().GetPosition() > 0 && !sender->AllBytesArrived();
        }));

        // The stop, and a speed change right behind it that must wait.
        ASSERT_TRUE(ctrl.SendString("PRT_FILEDOWN_SENDSTOP@4294967295@x@"
                                    "PRT_FILEDOWN_CLIENTSPEED@4294967295@x@@-1@1234@"));
        ASSERT_TRUE(WaitUntil([&] { return !sender->HasThread(); })) << "the stop was handled";
        PumpEvents(50);
        EXPECT_EQ(ctrl.received, "") << "bytes of the line are still on their way";
        EXPECT_EQ(sender->GetSpeed(), 100000000) << "nothing else is handled before the answer";
        const std::uint32_t before = clock.Now();
        if (c.receiverReads) {
            ASSERT_TRUE(WaitUntil([&] {
                char buffer[65536];
                while (::recv(data, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                }
                return sender->AllBytesArrived();
            }));
            clock.Advance(CConnectIPSock::kDeferLookMs);
        } else {
            clock.Advance(CBaseSendSock::kStopAckDelayMs - 1);
            PumpEvents(100);
            EXPECT_EQ(ctrl.received, "");
            clock.Advance(1);
        }
        ASSERT_TRUE(WaitUntil([&] { return !ctrl.received.empty(); }));
        EXPECT_EQ(ctrl.received, "PRT_FILEDOWN_SENDSTOPOK@4294967295@nodeB@");
        EXPECT_EQ(clock.Now() - before,
                  c.receiverReads ? CConnectIPSock::kDeferLookMs : CBaseSendSock::kStopAckDelayMs);
        ASSERT_TRUE(WaitUntil([&] { return sender->GetSpeed() == 1234; }))
            << "then the next message";
        ::close(data);
    }
}
