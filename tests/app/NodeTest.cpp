/*
 * A node's data folder over its life: building one clears the UpList left by an earlier run and
 * creates UpList and Output, and destroying it removes UpList and leaves Setting.ini behind. The
 * nickname, file port and client line speed come from that folder's Setting.ini, and two nodes in
 * one process each read their own folder. The version text is formatted from its numbers and read
 * back from the test binary and the node binary.
 */
#include "app/ProgramVersion.h"
#include "manage/CNode.h"
#include "platform/FileSystem.h"
#include "store/FileUtil.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

TEST(Node, StartRemovesTheLastRunsListFolderAndStopRemovesThisRuns) {
    TempFolder dir;
    MakeDirs(dir / "UpList/old");
    // Leftovers of an earlier run, a nested folder and a list file, must be gone once the node is
    // built.
    WriteBytes(dir / "UpList/UpFile0003", "stale list of a crashed run");
    {
        CNode node(dir.Path());
        EXPECT_TRUE(DirExists(dir / "UpList"));
        EXPECT_FALSE(PathExists(dir / "UpList/UpFile0003"));
        EXPECT_FALSE(PathExists(dir / "UpList/old"));
        EXPECT_TRUE(DirExists(dir / "Output"));
        EXPECT_EQ(node.GetListFileSize(), -1) << "no list file yet";
        // A file written during this run is removed too, with the folder, when the node goes.
        WriteBytes(dir / "UpList/UpFile0001", "x");
    }
    EXPECT_FALSE(PathExists(dir / "UpList"));
    EXPECT_TRUE(PathExists(dir / "Setting.ini"));
}

TEST(Node, SenderProfileComesFromTheSettings) {
    TempFolder dir;
    WriteBytes(
        dir / "Setting.ini",
        "[SET_SERVER]\r\nNICKNAME=me\r\nFILE_PORT=2000\r\n[SET_CLIENT]\r\nLINESPEED=3000\r\n");
    CNode node(dir.Path());
    EXPECT_EQ(node.GetNickName(), "me");
    EXPECT_EQ(node.GetFilePort(), 2000);
    EXPECT_EQ(node.GetClientLineSpeed(), 3000);
}

TEST(Node, TwoNodesInOneProcessKeepTheirOwnFiles) {
    TempFolder a;
    TempFolder b;
    WriteBytes(a / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=a\r\n");
    CNode nodeA(a.Path());
    CNode nodeB(b.Path());
    EXPECT_EQ(nodeA.GetNickName(), "a");
    // A folder without settings gives an empty nickname; node A's file is not seen by node B.
    EXPECT_EQ(nodeB.GetNickName(), "");
}

TEST(ProgramVersion, FormatAndReadBack) {
    // The major number, a dot, then the two minor digits side by side: 1, 2, 2 gives 1.22.
    EXPECT_EQ(FormatFileVersion(1, 2, 2), "1.22");
    EXPECT_EQ(FormatFileVersion(1, 0, 0), "1.00");
    EXPECT_EQ(GetFileVersionText(platform::ProgramFilePath()), "1.00");
    EXPECT_EQ(GetFileVersionText(TOVREL_NODE_PATH), "1.00");
    TempFolder dir;
    WriteBytes(dir / "text", "no version here");
    // A file with no version data gives empty text.
    EXPECT_EQ(GetFileVersionText(dir / "text"), "");
}
