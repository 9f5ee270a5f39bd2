// Where a node keeps its data, and one program per data folder.
#include "app/DataFolder.h"
#include "app/CDataFolderLock.h"
#include "store/FileUtil.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Qt's standard-path test mode is switched on around each test, so the per-user folder resolves
// under a test home and never under the user's real one; TearDown switches it off again for later
// tests in the process.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
    void TearDown() override { QStandardPaths::setTestModeEnabled(false); }
};

TEST_F(DataFolderTest, AWritableProgramFolderKeepsTheData) {
    TempFolder dir;
    // A temporary folder is writable, so the default data folder is the program folder itself,
    // returned unchanged.
    EXPECT_EQ(DefaultDataFolder(dir.Path()), dir.Path());
}

TEST_F(DataFolderTest, AnInstalledProgramKeepsItsDataInThePerUserFolder) {
    const std::string perUser = PerUserDataFolder();
    EXPECT_EQ(GetPathFileName(perUser), "tovrel");
    // The test home, never the real one.
    EXPECT_NE(perUser.find(".qttest"), std::string::npos) << perUser;
    // A program folder that does not exist gives way to the per-user folder.
    EXPECT_EQ(DefaultDataFolder("/no-such-folder/bin/"), perUser);
}

TEST_F(DataFolderTest, TheDataDirArgumentWins) {
    TempFolder dir;
    std::string error;
    auto folder = ResolveDataFolder(dir / "named", error);
    ASSERT_TRUE(folder) << error;
    // The named folder comes back with a trailing slash and has been created on disk.
    EXPECT_EQ(*folder, dir / "named/");
    EXPECT_TRUE(DirExists(dir / "named"));
}

TEST(DataFolderLock, OneHolderAtATime) {
    TempFolder dir;
    CDataFolderLock first(dir.Path());
    ASSERT_TRUE(first.TryLock());
    // A second TryLock on the lock already held still succeeds.
    EXPECT_TRUE(first.TryLock()); // held already
    {
        CDataFolderLock second(dir.Path());
        EXPECT_FALSE(second.TryLock());
        EXPECT_FALSE(second.IsLocked());
        // Both locks live in this one process, so the refused lock reports this test's own pid as
        // the holder.
        EXPECT_EQ(second.HolderPid(), QCoreApplication::applicationPid());
        EXPECT_NE(second.FailureText().find("another Tovrel program"), std::string::npos);
    }
    EXPECT_TRUE(first.IsLocked());
}

TEST(DataFolderLock, ReleasedWhenItsHolderGoes) {
    TempFolder dir;
    {
        CDataFolderLock first(dir.Path());
        ASSERT_TRUE(first.TryLock());
    }
    // Destroying the holder removes the lock file, so the next lock on the folder succeeds.
    EXPECT_FALSE(PathExists(dir / CDataFolderLock::kFileName));
    CDataFolderLock next(dir.Path());
    EXPECT_TRUE(next.TryLock());
}

} // namespace
