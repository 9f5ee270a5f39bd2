/*
 * Checks the file system layer against real files in a temporary folder. Names go in and come out
 * in CP932, while the files on disk carry UTF-8 names. When a folder is read, names with no CP932
 * form are skipped and counted, and paths that are not valid CP932 are refused. A version is read
 * only from the running program's own file, not from plain, missing or damaged ones.
 */
#include "platform/FileSystem.h"
#include "platform/CodePage.h"
#include "platform/FileVersion.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;

TEST(FileSystem, JapaneseNamesTravelAsCp932AndLiveAsUtf8) {
    TempFolder dir;
    const std::string name = Cp932("共有.txt");
    WriteBytes(dir / name, "x");
    // The file is looked up by its UTF-8 spelling directly, around the conversion layer.
    EXPECT_EQ(::access((dir.Path() + "共有.txt").c_str(), F_OK), 0)
        << "the file system name is UTF-8";
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ReadFolder(dir.Path(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, name);
    EXPECT_EQ(entries[0].size, 1);
}

TEST(FileSystem, NamesWithoutACp932FormAreSkippedAndCounted) {
    TempFolder dir;
    WriteBytes(dir / "ok.txt", "x");
    ::close(::creat((dir.Path() + "\xF0\x9F\x98\x80.txt").c_str(), 0644));
    std::vector<FolderEntry> entries;
    int skipped = 0;
    ASSERT_TRUE(ReadFolder(dir.Path(), entries, &skipped));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(skipped, 1);
}

TEST(FileSystem, InvalidCp932PathsNameNothing) {
    EXPECT_FALSE(ToNativePath("/tmp/\x81"));
    EXPECT_FALSE(StatPath("/tmp/\x81").exists);
    EXPECT_FALSE(CreateFolder(""));
}

TEST(FileVersion, ThisProgramFileCarriesItsVersionAndOtherFilesNone) {
    auto own = ReadFileVersion(ProgramFilePath());
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)[0], 1);
    TempFolder dir;
    WriteBytes(dir / "plain.txt", "not a program");
    EXPECT_FALSE(ReadFileVersion(dir / "plain.txt"));
    EXPECT_FALSE(ReadFileVersion(dir / "missing"));
    // Seven bytes that begin an ELF header, then 0xFF filler, so the header cannot be read.
    WriteBytes(dir / "bad.elf", std::string("\x7f"
                                            "ELF\x02\x01\x01",
                                            7) +
                                    std::string(100, '\xff'));
    EXPECT_FALSE(ReadFileVersion(dir / "bad.elf")) << "a damaged header is no version";
}
