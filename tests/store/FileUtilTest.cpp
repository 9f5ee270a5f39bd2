/*
 * Checks the path and folder helpers. The splitters cut a path into folder, title, lowercased
 * extension and last component, treating a 0x5C trail byte of a double-byte character as part of
 * that character. The folder and file calls create, list, size, delete, move and replace files on
 * disk.
 */
#include "store/FileUtil.h"
#include "platform/CodePage.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(PathSplitters, Table) {
    // "表" (0x95 0x5C) ends in the byte of "\": the splitters must not care.
    const std::string hyou = "\x95\x5C";
    struct Case {
        std::string path, folder, title, ext, fileName, noExt;
    } cases[] = {
        {"/a/Movie.AVI", "/a/", "Movie", ".avi", "Movie.avi", "/a/Movie"},
        {"/a/b.tar.GZ", "/a/", "b.tar", ".gz", "b.tar.gz", "/a/b.tar"},
        {"/a/noext", "/a/", "noext", "", "noext", "/a/noext"},
        {"rel", "", "rel", "", "rel", "rel"},
        {"/c/movie.avi__incomplete__734003200", "/c/", "movie", ".avi__incomplete__734003200",
         "movie.avi__incomplete__734003200", "/c/movie"},
        {"/d/" + hyou + ".TXT", "/d/", hyou, ".txt", hyou + ".txt", "/d/" + hyou},
    };
    // The extension is cut at the last dot and lowercased, and the title is the name before it:
    // b.tar.GZ gives title b.tar and extension .gz. A cache name has only one dot, so its whole
    // __incomplete__ suffix lands in the extension, and a path with no folder gives an empty
    // folder part.
    for (const auto& c : cases) {
        EXPECT_EQ(GetPathFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(GetPathTitle(c.path), c.title) << c.path;
        EXPECT_EQ(GetPathExt(c.path), c.ext) << c.path;
        EXPECT_EQ(GetPathFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(GetPathNoExt(c.path), c.noExt) << c.path;
    }
}

TEST(PathSplitters, LastComponentCutsAtBothSeparators) {
    const std::string hyou = "\x95\x5C"; // trail byte 0x5C is not a separator
    EXPECT_EQ(LastPathComponent("../x"), "x");
    EXPECT_EQ(LastPathComponent("a/b"), "b");
    EXPECT_EQ(LastPathComponent("\\..\\y"), "y");
    EXPECT_EQ(LastPathComponent("C:\\share\\" + hyou + ".txt"), hyou + ".txt");
    EXPECT_EQ(LastPathComponent(".."), "..");
    EXPECT_EQ(LastPathComponent("dir/"), "");
}

TEST(Folders, MakeDirsCreatesEveryMissingParent) {
    TempFolder dir;
    ASSERT_TRUE(MakeDirs(dir / "x"));
    // Only x exists at this point, so MakeDirs must create y before z.
    EXPECT_TRUE(MakeDirs(dir / "x/y/z"));
    EXPECT_TRUE(DirExists(dir / "x/y"));
    EXPECT_TRUE(DirExists(dir / "x/y/z"));
    EXPECT_TRUE(MakeDirs(dir / "x/y/z")) << "an existing folder is no error";
    EXPECT_TRUE(MakeDirs(dir / "t/"));
    EXPECT_TRUE(DirExists(dir / "t"));
    WriteBytes(dir / "file", "1");
    EXPECT_FALSE(DirExists(dir / "file"));
    // A path below a plain file fails because that file cannot hold folders.
    EXPECT_FALSE(MakeDirs(dir / "file/sub"));
}

TEST(Folders, ListFolderSplitsFilesAndFolders) {
    TempFolder dir;
    MakeDirs(dir / "top/sub");
    WriteBytes(dir / "top/a.txt", "12345");
    WriteBytes(dir / "top/.hidden", "1");
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    // The doubled slash does not carry into the listed folder path, and a dot file is listed like
    // any other. The listing order is not relied on, so the files are sorted before the checks.
    ASSERT_TRUE(ListFolder(files, folders, dir / "top//"));
    ASSERT_EQ(folders, std::vector<std::string>{dir / "top/sub"});
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    EXPECT_EQ(files[0].path, dir / "top/.hidden");
    EXPECT_EQ(files[1].path, dir / "top/a.txt");
    EXPECT_EQ(files[1].size, 5u);
    EXPECT_FALSE(ListFolder(files, folders, dir / "missing"));
    // A failed listing clears the files vector that the previous call filled.
    EXPECT_TRUE(files.empty());
}

TEST(Folders, FileSizeOfIsMinusOneForFoldersAndMissingFiles) {
    TempFolder dir;
    WriteBytes(dir / "f", "abc");
    EXPECT_EQ(FileSizeOf(dir / "f"), 3);
    EXPECT_EQ(FileSizeOf(dir.Path()), -1);
    EXPECT_EQ(FileSizeOf(dir / "none"), -1);
}

TEST(Folders, DeleteFileForceRemovesReadOnlyFiles) {
    TempFolder dir;
    WriteBytes(dir / "ro", "x");
    ::chmod((dir / "ro").c_str(), 0444);
    EXPECT_FALSE(DeleteFileForce(dir / "ro"));
    EXPECT_FALSE(PathExists(dir / "ro"));
    EXPECT_FALSE(DeleteFileForce(dir / "ro")) << "a missing file is no failure";
}

TEST(Folders, MoveFileReplaceReplacesTheTarget) {
    TempFolder dir;
    WriteBytes(dir / "src", "new");
    WriteBytes(dir / "dst", "old");
    MoveFileReplace(dir / "src", dir / "dst");
    EXPECT_EQ(ReadBytes(dir / "dst"), "new");
    EXPECT_FALSE(PathExists(dir / "src"));
    MoveFileReplace(dir / "dst", dir / "dst");
    EXPECT_EQ(ReadBytes(dir / "dst"), "new") << "moving onto itself changes nothing";
    MoveFileReplace(dir / "absent", dir / "dst");
    EXPECT_EQ(ReadBytes(dir / "dst"), "new") << "a missing source leaves the target alone";
}

TEST(Folders, ShellDeleteRemovesAWholeTree) {
    TempFolder dir;
    MakeDirs(dir / "UpList/deep");
    WriteBytes(dir / "UpList/deep/UpFile0001", "x");
    ShellDelete(dir / "UpList");
    EXPECT_FALSE(PathExists(dir / "UpList"));
    ShellDelete(dir / "UpList"); // a missing folder is no error
}

TEST(Folders, WriteFileReplacingLeavesNoTemporaryFiles) {
    TempFolder dir;
    WriteBytes(dir / "f", "old");
    ASSERT_TRUE(WriteFileReplacing(dir / "f", "new bytes"));
    EXPECT_EQ(ReadBytes(dir / "f"), "new bytes");
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    ListFolder(files, folders, dir.Path());
    // Listing the folder after the replace finds one file, so no temporary file is left beside it.
    EXPECT_EQ(files.size(), 1u);
    EXPECT_FALSE(WriteFileReplacing(dir / "missing/f", "x"));
}
