// A peer that stops answering without closing (no FIN, no RST: a cable
// pulled) in the middle of a download: each line notices within the stall
// time of the last byte, ends unfinished with "相手側の応答が途絶えました"
// (1014), frees its line and keeps the file, which resumes byte for byte
// from the peer once it is back. The engine clock is a manual one.
#include "net/CBaseReceiveSock.h"
#include "net/CFileCtrlComSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/NodeFixture.h"
#include "support/SharingNode.h"
#include "support/StandInUploader.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::int64_t kBlock = 1000000;

CStringArrayData RowFor(const std::string& path, std::int64_t size, int port) {
    return {GetPathFileName(path),
            std::to_string(size),
            path,
            "0",
            std::to_string(port),
            "standin",
            "127.0.0.1"};
}

bool AnyLineOpen(CNode& node) {
    for (CBaseSockOpe* ope : node.theFileReceiveList) {
        CFileCtrlComSock* ctrl = ope->GetCtrlSock();
        if (ope->GetDataSock()->IsOpen() || (ctrl && ctrl->IsOpen()))
            return true;
    }
    return false;
}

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

TEST(Vanish, ADownloadWhosePeerVanishesEndsAfterTheStallTimeAndResumes) {
    struct Case {
        const char* name;
        std::int64_t size;
        std::int64_t vanishAfter;
        int lines;
        bool cacheKept; // bytes had come: the file waits for a resume
    };
    const Case cases[] = {
        {"before its first answer", 2 * kBlock, 0, 1, false},
        {"in the first block", 3 * kBlock + 17, 250000, 1, true},
        {"in the middle of the file", 3 * kBlock + 17, 2 * kBlock + kBlock / 2, 1, true},
        {"two lines on one file", 6 * kBlock, 1500000, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = TestBytes(static_cast<std::size_t>(c.size), 21);
        TestNode a("nodeA");
        a.Listen();
        FastLines(*a);
        a->Hub().ApplySettings();
        TransferDriver driver;
        std::string cache;
        {
            StandInUploader peer(bytes);
            peer.vanishAfter = c.vanishAfter;
            const CStringArrayData row = RowFor("/share/gone.bin", c.size, peer.Port());
            cache = *CachePathForRow(a->ProgramFolder(), row);
            for (int line = 0; line < c.lines; ++line)
                a->theFileReceiveList.StartDownload(row, cache);
            ASSERT_TRUE(driver.RunUntil([&] { return peer.Vanished(); }, 120000)) << Lines(*a);
            const std::uint32_t vanished = peer.Find("vanished").at(0).at;
            // Still waiting a moment before the stall time is over.
            ASSERT_TRUE(driver.RunUntil(
                [&] { return platform::timeGetTime() - vanished >= CBaseSock::kStallMs - 2000; },
                120000));
            EXPECT_TRUE(AnyLineOpen(*a)) << "ended before the stall time\n" << Lines(*a);
            ASSERT_TRUE(driver.RunUntil([&] { return !AnyLineOpen(*a); }, 120000)) << Lines(*a);
            EXPECT_LE(platform::timeGetTime() - vanished, CBaseSock::kStallMs + 2000)
                << "noticed late";
            for (CBaseSockOpe* ope : a->theFileReceiveList) {
                EXPECT_EQ(ope->GetDataSock()->GetState(), kStateIncomplete) << Lines(*a);
                EXPECT_EQ(ope->GetDataSock()->GetError(), kErrSilent) << Lines(*a);
                EXPECT_EQ(ope->GetDataSock()->GetErrorText(), GetErrorText(kErrSilent));
            }
            if (c.cacheKept) {
                EXPECT_TRUE(IsResumable(cache)) << "the file is kept for a resume";
            }
            EXPECT_FALSE(PathExists(a.Dir() / "Output/gone.bin")) << "nothing passed off";
        }
        // The peer is back (on a new port): the same download resumes.
        StandInUploader back(bytes);
        const CStringArrayData row = RowFor("/share/gone.bin", c.size, back.Port());
        a->theFileReceiveList.StartDownload(row, cache);
        ASSERT_TRUE(driver.RunUntil(
            [&] { return PathExists(a.Dir() / "Output/gone.bin") && !AnyLineOpen(*a); }, 120000))
            << Lines(*a);
        EXPECT_TRUE(ReadBytes(a.Dir() / "Output/gone.bin") == bytes) << "byte for byte";
        EXPECT_FALSE(back.Find("heard _SENDINIT").empty());
    }
}

namespace {

// A fetch of the list of the stand-in at `port`, as the hub starts one on a
// size answer.
CReceiveDownNodeSock* FetchList(CNode& node, int port, std::int64_t size) {
    auto* receiver = new CReceiveDownNodeSock(node);
    auto* fetch = new CBaseSockOpe(new CFileCtrlComSock(node, kPrtListDown), receiver);
    CConnectIPData peer;
    peer.SetHost("127.0.0.1");
    peer.SetPort(port);
    peer.SetNickname("standin");
    fetch->SetPeerBoth(peer);
    receiver->SetRequest({}, {});
    receiver->GetItemInfo().SetSize(size);
    node.theListReceiveList.Add(fetch);
    fetch->GetCtrlSock()->Connect();
    return receiver;
}

} // namespace

// The same for a list: a fetch whose peer vanishes ends with 1014 after the
// stall time and loads nothing half-received; fetched again once the peer is
// back, the list arrives whole.
TEST(Vanish, AListFetchWhosePeerVanishesEndsAfterTheStallTime) {
    std::string list = "\"0\"\r\n";
    const int rows = 4500; // under the most rows a list may have
    for (int i = 0; i < rows; ++i)
        list += "\"file" + std::to_string(i) + ".bin\",\"5\",\"/s/file" + std::to_string(i) +
                ".bin\",\"1197600000\",\"2000\",\"standin\"\r\n";
    const auto size = static_cast<std::int64_t>(list.size());
    TestNode a("nodeA");
    a.Listen();
    FastLines(*a);
    TransferDriver driver;
    {
        StandInUploader peer(list, kPrtListDown);
        peer.sliceBytes = 50000;
        peer.vanishAfter = size / 3;
        CReceiveDownNodeSock* receiver = FetchList(*a, peer.Port(), size);
        ASSERT_TRUE(driver.RunUntil([&] { return peer.Vanished(); }, 120000));
        const std::uint32_t vanished = peer.Find("vanished").at(0).at;
        ASSERT_TRUE(driver.RunUntil([&] { return !receiver->IsOpen(); }, 120000));
        const std::uint32_t took = platform::timeGetTime() - vanished;
        EXPECT_GE(took, CBaseSock::kStallMs);
        EXPECT_LE(took, CBaseSock::kStallMs + 2000);
        EXPECT_EQ(receiver->GetState(), kStateIncomplete);
        EXPECT_EQ(receiver->GetError(), kErrSilent);
        driver.RunUntil([&] { return receiver->IsListLoaded(); }, 2000);
        EXPECT_TRUE(!receiver->GetReceived() || receiver->GetNodeList().size() < rows)
            << "nothing more than what came";
    }
    StandInUploader back(list, kPrtListDown);
    CReceiveDownNodeSock* again = FetchList(*a, back.Port(), size);
    ASSERT_TRUE(driver.RunUntil([&] { return again->IsListLoaded(); }, 120000));
    ASSERT_TRUE(again->GetReceived());
    EXPECT_EQ(again->GetNodeList().size(), static_cast<std::size_t>(rows));
}
