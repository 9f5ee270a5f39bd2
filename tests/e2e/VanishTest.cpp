// A peer that stops answering without closing (no FIN, no RST: a cable
// pulled) in the middle of a download: each line notices within the stall
// time of the last byte, ends unfinished with "相手側の応答が途絶えました"
// (1014), frees its line and keeps the file, which resumes byte for byte
// from the peer once it is back. The engine clock is a manual one.
#include "net/CBaseReceiveSock.h"
#include "protocol/ErrorCodes.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/NodeFixture.h"
#include "support/SharingNode.h"
#include "support/StandInUploader.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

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
    };
    const Case cases[] = {
        {"in the first block", 3 * kBlock + 17, 250000, 1},
        {"in the middle of the file", 3 * kBlock + 17, 2 * kBlock + kBlock / 2, 1},
        {"two lines on one file", 6 * kBlock, 1500000, 2},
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
            ASSERT_TRUE(driver.RunUntil([&] { return peer.Vanished(); }, 30000)) << Lines(*a);
            const std::uint32_t vanished = peer.Find("vanished").at(0).at;
            // Still waiting a moment before the stall time is over.
            ASSERT_TRUE(driver.RunUntil(
                [&] { return platform::timeGetTime() - vanished >= CBaseSock::kStallMs - 1000; },
                30000));
            EXPECT_TRUE(AnyLineOpen(*a)) << "ended before the stall time\n" << Lines(*a);
            ASSERT_TRUE(driver.RunUntil([&] { return !AnyLineOpen(*a); }, 30000)) << Lines(*a);
            EXPECT_LE(platform::timeGetTime() - vanished, CBaseSock::kStallMs + 2000)
                << "noticed late";
            for (CBaseSockOpe* ope : a->theFileReceiveList) {
                EXPECT_EQ(ope->GetDataSock()->GetState(), kStateIncomplete) << Lines(*a);
                EXPECT_EQ(ope->GetDataSock()->GetError(), kErrSilent) << Lines(*a);
                EXPECT_EQ(ope->GetDataSock()->GetErrorText(), GetErrorText(kErrSilent));
            }
            EXPECT_TRUE(IsResumable(cache)) << "the file is kept for a resume";
            EXPECT_FALSE(PathExists(a.Dir() / "Output/gone.bin")) << "nothing passed off";
        }
        // The peer is back (on a new port): the same download resumes.
        StandInUploader back(bytes);
        const CStringArrayData row = RowFor("/share/gone.bin", c.size, back.Port());
        a->theFileReceiveList.StartDownload(row, cache);
        ASSERT_TRUE(driver.RunUntil(
            [&] { return PathExists(a.Dir() / "Output/gone.bin") && !AnyLineOpen(*a); }, 60000))
            << Lines(*a);
        EXPECT_TRUE(ReadBytes(a.Dir() / "Output/gone.bin") == bytes) << "byte for byte";
        EXPECT_FALSE(back.Find("heard _SENDINIT").empty());
    }
}
