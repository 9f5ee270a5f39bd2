// Where the files of a folder download land: the folder paths a peer names
// made safe below the output folder, and the destination kept beside a cache
// file for a restart.
#include "platform/CodePage.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(FolderDownloadPath, FolderPathsAPeerNamesAreMadeSafeRelativeFolders) {
    // "表" ends in the byte of "\": it is one character, never a separator.
    const std::string table = platform::Cp932("日本語の表");
    const std::string longName(300, 'x');
    struct Case {
        const char* name;
        std::string path;
        std::string safe;
    };
    const Case cases[] = {
        {"plain", "docs/sub", "docs/sub"},
        {"Japanese with a 0x5C trail byte", table + "/" + table, table + "/" + table},
        {"a backslash parts folders", "a\\b\\c", "a/b/c"},
        {"parent parts are left out", "../../etc/x", "etc/x"},
        {"parent parts in the middle", "a/../../b", "a/b"},
        {"backslash parents", "..\\..\\x", "x"},
        {"absolute", "/etc/cron.d", "etc/cron.d"},
        {"dots and empty parts", "./a//./b/", "a/b"},
        {"names with dots stay", "a..b/..c/...", "a..b/..c/..."},
        {"control characters", std::string("a\nb/c\x01", 6), "a_b/c_"},
        {"a byte that is no CP932 takes the next with it", std::string("ok\x81/x", 5), "ok_x"},
        {"only parents", "../..", ""},
        {"empty", "", ""},
        {"a name too long is cut", longName, std::string(255, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeRelativeFolder(c.path), c.safe) << c.name;
}

TEST(FolderDownloadPath, TheOutputPathIsMadeInsideTheOutputFolderOnly) {
    TempFolder dir;
    const std::string output = dir / "Output";
    MakeDirs(output);
    const std::string outside = dir / "elsewhere";
    MakeDirs(outside);
    // A link inside the output folder that leads out of it.
    ASSERT_EQ(::symlink(outside.c_str(), (output + "/link").c_str()), 0);
    struct Case {
        const char* name;
        std::string relative;
        std::optional<std::string> path;
    };
    const std::string table = platform::Cp932("表");
    const Case cases[] = {
        {"the output folder itself", "", output + "/f.txt"},
        {"a tree", "a/b", output + "/a/b/f.txt"},
        {"Japanese", table + "/" + table, output + "/" + table + "/" + table + "/f.txt"},
        {"parents left out", "../../x", output + "/x/f.txt"},
        {"through a link out of it", "link/x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputPathInFolder(output + "/", c.relative, "f.txt"), c.path) << c.name;
        if (c.path) {
            EXPECT_TRUE(DirExists(GetPathFolder(*c.path))) << c.name;
        }
    }
    EXPECT_FALSE(PathExists(outside + "/x")) << "nothing made outside";
}

TEST(FolderDownloadPath, TheDestinationStaysBesideTheCacheFileAndIsReadSafe) {
    TempFolder dir;
    const std::string cache = dir / "f.txt__incomplete__10";
    EXPECT_EQ(ReadDestination(cache), std::nullopt) << "a download of one file has none";
    ASSERT_TRUE(WriteDestination(cache, platform::Cp932("日本/sub")));
    EXPECT_EQ(ReadDestination(cache), platform::Cp932("日本/sub"));
    EXPECT_TRUE(PathExists(DestinationFilePath(cache)));
    // A destination file changed behind the node's back is made safe again.
    WriteBytes(DestinationFilePath(cache), "../../../tmp/x");
    EXPECT_EQ(ReadDestination(cache), "tmp/x");
}
