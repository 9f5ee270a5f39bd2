/*
 * Tests the shared file list. CCSVServerFileList scans the folders named by a CCSVServerFolderList
 * and writes each result to a new numbered list file under UpList, with a header row and one row
 * of six fields per file. The same class loads a list received from another node in the background
 * and calls a notify callback when done. CCSVServerFolderList::IsInSharedFolder decides whether a
 * requested path lies in a share. The Share fixture seeds FILE_PORT 2000 and nickname nick, which
 * every listed row carries.
 */
#include "platform/CodePage.h"
#include "store/CCSVServerFileList.h"
#include "store/CIniFileData.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A data folder with settings and shared folders.
struct Share {
    // Members are built in declaration order, so folders can use dir.Path(). list keeps
    // settings.get(), and because members are destroyed in reverse order, the list goes before the
    // settings it points to.
    TempFolder dir;
    std::unique_ptr<CIniFileData> settings;
    std::unique_ptr<CCSVServerFileList> list;
    CCSVServerFolderList folders{dir.Path()};

    Share() {
        WriteBytes(dir / "Setting.ini", "[SET_SERVER]\r\nFILE_PORT=2000\r\nNICKNAME=nick\r\n");
        settings = std::make_unique<CIniFileData>(dir.Path());
        list = std::make_unique<CCSVServerFileList>(dir.Path(), settings.get());
    }
    // Saves the folder list through a separate CCSVServerFolderList on the same data folder; the
    // tests then pass the fixture's own folders to Rebuild.
    void ShareFolders(std::initializer_list<std::string> paths) {
        CCSVServerFolderList edit(dir.Path());
        for (const auto& p : paths)
            edit.AddFolder(p);
        ASSERT_TRUE(edit.Save());
    }
};

// Row 0 is the header, so names start at row 1. Sorting makes the check independent of scan order.
std::vector<std::string> Names(const CCSVServerFileList& list) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < list.size(); ++i)
        names.push_back(list[i][0]);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Of the four files, only Movie.AVI and sub/b.txt are listed. The empty file and the one whose
// name carries __incomplete__ are left out, so the count is 2 and the file holds 3 rows with the
// header.
TEST(SharedList, ListFileHoldsTheHeaderAndSixFieldsPerFile) {
    Share share;
    MakeDirs(share.dir / "s/sub");
    WriteBytes(share.dir / "s/Movie.AVI", std::string(1234, 'm'));
    WriteBytes(share.dir / "s/sub/b.txt", "bb");
    WriteBytes(share.dir / "s/empty.txt", "");
    WriteBytes(share.dir / "s/part.bin__incomplete__99", "p");
    share.ShareFolders({share.dir / "s"});
    std::time_t before = std::time(nullptr);
    auto counts = share.list->Rebuild(share.folders);
    EXPECT_EQ(counts, std::vector<int>{2});
    EXPECT_EQ(share.list->ListFilePath(), share.dir / "UpList/UpFile0001");
    CCSVHandle file;
    ASSERT_TRUE(file.Read(share.list->ListFilePath(), CCSVHandle::kNoLimit));
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0], CStringArrayData{"0"});
    const CStringArrayData& movie = file[1];
    ASSERT_EQ(movie.size(), 6u);
    EXPECT_EQ(movie[0], "Movie.avi") << "the extension in lower case";
    EXPECT_EQ(movie[1], "1234");
    EXPECT_EQ(movie[2], share.dir / "s/Movie.AVI");
    // The fourth field is a time no earlier than the start of the rebuild.
    EXPECT_GE(std::stoll(movie[3]), before);
    EXPECT_EQ(movie[4], "2000");
    EXPECT_EQ(movie[5], "nick");
    EXPECT_EQ(file[2][0], "b.txt") << "files of subfolders come after";
    EXPECT_EQ(share.list->ListFileSize(),
              static_cast<std::int64_t>(ReadBytes(share.list->ListFilePath()).size()));
}

// A folder's files are listed before its subfolders are entered: top first, then a/inner.
TEST(SharedList, FilesComeBeforeSubfoldersDepthFirst) {
    Share share;
    MakeDirs(share.dir / "s/a");
    WriteBytes(share.dir / "s/a/inner", "1");
    WriteBytes(share.dir / "s/top", "1");
    share.ShareFolders({share.dir / "s"});
    share.list->Rebuild(share.folders);
    ASSERT_EQ(share.list->size(), 3u);
    EXPECT_EQ((*share.list)[1][0], "top");
    EXPECT_EQ((*share.list)[2][0], "inner");
}

// With the limit at 5000, the first folder yields 5000 of its 6000 files and the second yields
// none. The list file then has 5001 line ends: the header plus 5000 rows.
TEST(SharedList, TheScanStopsAtTheRowLimitAndASecondFolderAddsNothing) {
    Share share;
    share.list->SetRowLimit(5000); // the limit itself is two million
    MakeDirs(share.dir / "big");
    MakeDirs(share.dir / "more");
    for (int i = 0; i < 6000; ++i)
        WriteBytes(share.dir / ("big/f" + std::to_string(i)), "x");
    WriteBytes(share.dir / "more/extra", "x");
    share.ShareFolders({share.dir / "big", share.dir / "more"});
    auto counts = share.list->Rebuild(share.folders);
    EXPECT_EQ(counts, (std::vector<int>{5000, 0}));
    std::string bytes = ReadBytes(share.list->ListFilePath());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5001);
}

// Each Rebuild takes the next number, UpFile0001 then UpFile0002. The header is one quoted field
// ending in CRLF.
TEST(SharedList, EachRebuildWritesANewListFile) {
    Share share;
    share.ShareFolders({});
    share.list->Rebuild(share.folders);
    share.list->Rebuild(share.folders);
    EXPECT_TRUE(PathExists(share.dir / "UpList/UpFile0001"));
    EXPECT_TRUE(PathExists(share.dir / "UpList/UpFile0002"));
    EXPECT_EQ(ReadBytes(share.dir / "UpList/UpFile0002"), "\"0\"\r\n")
        << "no shares: the header alone";
}

// A scan cut short (the program closing) lists part of the folders: it
// writes no list file and leaves the list in place as it was.
TEST(SharedList, ACancelledRebuildWritesNothingAndChangesNothing) {
    Share share;
    MakeDirs(share.dir / "s");
    WriteBytes(share.dir / "s/a.txt", "x");
    share.ShareFolders({share.dir / "s"});
    share.list->Rebuild(share.folders);
    ASSERT_EQ(Names(*share.list), std::vector<std::string>{"a.txt"});
    const std::string before = share.list->ListFilePath();

    WriteBytes(share.dir / "s/b.txt", "x");
    // A rebuild runs in three steps: BeginRebuild, RunRebuild and FinishRebuild. Setting cancelled
    // before RunRebuild makes it skip the write, and FinishRebuild then keeps the old rows and
    // list file, so b.txt does not appear.
    auto job = share.list->BeginRebuild(share.folders);
    job->cancelled = true;
    CCSVServerFileList::RunRebuild(*job);
    EXPECT_FALSE(job->written);
    EXPECT_FALSE(PathExists(share.dir / "UpList/UpFile0002"));
    share.list->FinishRebuild(*job);
    EXPECT_EQ(Names(*share.list), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(share.list->ListFilePath(), before);
}

TEST(SharedList, NamesWithoutACp932FormAreCountedNotListed) {
    Share share;
    MakeDirs(share.dir / "s");
    WriteBytes(share.dir / "s/ok.txt", "x");
    ::close(::creat((share.dir.Path() + "s/\xF0\x9F\x98\x80.txt").c_str(), 0644));
    WriteBytes(share.dir / ("s/" + platform::Cp932("日本語.txt")), "x");
    WriteBytes(share.dir / "s/line\r\nbreak", "x"); // a row cannot carry it
    share.ShareFolders({share.dir / "s"});
    share.list->Rebuild(share.folders);
    EXPECT_EQ(Names(*share.list),
              (std::vector<std::string>{"ok.txt", platform::Cp932("日本語.txt")}));
    EXPECT_EQ(share.list->GetSkippedNameCount(), 2);
}

// leak points to a file outside the share and leakdir to a folder outside, so neither is listed or
// entered. inner-link points inside and is listed under its own name. loop leads back to s without
// real being listed a second time.
TEST(SharedList, LinksOutOfTheSharesAreNeitherListedNorFollowedForever) {
    Share share;
    MakeDirs(share.dir / "s/sub");
    MakeDirs(share.dir / "outside");
    WriteBytes(share.dir / "outside/secret", "x");
    WriteBytes(share.dir / "s/sub/real", "x");
    ASSERT_EQ(::symlink((share.dir / "outside/secret").c_str(), (share.dir / "s/leak").c_str()), 0);
    ASSERT_EQ(::symlink((share.dir / "outside").c_str(), (share.dir / "s/leakdir").c_str()), 0);
    ASSERT_EQ(::symlink((share.dir / "s/sub/real").c_str(), (share.dir / "s/inner-link").c_str()),
              0);
    ASSERT_EQ(::symlink((share.dir / "s").c_str(), (share.dir / "s/sub/loop").c_str()), 0);
    share.ShareFolders({share.dir / "s"});
    share.list->Rebuild(share.folders);
    EXPECT_EQ(Names(*share.list), (std::vector<std::string>{"inner-link", "real"}));
}

// Paths are judged after dots and doubled slashes are resolved, and links after following them:
// link-in stays inside, while link-out and ../Private leave. A match needs a separator after the
// share name, so ShareOther is refused, and the share folder itself is not a file inside it.
// Relative and empty paths are refused, and a row without a field does not stop the check.
TEST(SharedFolders, IsInSharedFolderSafeForm) {
    TempFolder dir;
    MakeDirs(dir / "Share/sub");
    MakeDirs(dir / "ShareOther");
    MakeDirs(dir / "Private");
    WriteBytes(dir / "Share/a.txt", "a");
    WriteBytes(dir / "Share/sub/b.txt", "b");
    WriteBytes(dir / "Private/x.txt", "x");
    ASSERT_EQ(::symlink((dir / "Private/x.txt").c_str(), (dir / "Share/link-out").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "Share/a.txt").c_str(), (dir / "Share/link-in").c_str()), 0);
    CCSVServerFolderList folders(dir.Path());
    folders.push_back({}); // a row without a field
    folders.AddFolder(dir / "Share");
    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        {dir / "Share/a.txt", true},
        {dir / "Share/sub/b.txt", true},
        {dir / "Share/./sub/../a.txt", true},
        {dir / "Share//a.txt", true},
        {dir / "Share/missing.txt", true}, // allowed here; opening it fails with 1002
        {dir / "Share/link-in", true},
        {dir / "Share/link-out", false},
        {dir / "ShareOther/c.txt", false},
        {dir / "Share/../Private/x.txt", false},
        {dir / "Share/sub/../../Private/x.txt", false},
        {dir / "Share", false},
        {dir / "Share/", false},
        {dir / "Private/x.txt", false},
        {"Share/a.txt", false}, // not absolute
        {"", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folders.IsInSharedFolder(c.path), c.allowed) << c.path;

    CCSVServerFolderList trailing(dir.Path());
    trailing.AddFolder(dir / "Share/");
    EXPECT_TRUE(trailing.IsInSharedFolder(dir / "Share/a.txt"))
        << "a folder ending in / counts as followed by one";
    EXPECT_FALSE(CCSVServerFolderList(dir.Path()).IsInSharedFolder(dir / "Share/a.txt"))
        << "no shares";
}

// Only the row with exactly six fields is kept, with the host passed to StartLoad added as a
// seventh field; the header is not among the rows. After loading, the file and its .prog companion
// are deleted and the callback runs once.
TEST(ReceivedList, KeepsSixFieldRowsWithTheHostAndDeletesTheFile) {
    TempFolder dir;
    MakeDirs(dir / "Cashe");
    const std::string path = dir / "Cashe/127.0.0.1_100__incomplete__0";
    WriteBytes(path, "\"0\"\r\n\"Ab.TXT\",\"5\",\"/s/a.txt\",\"1197600000\",\"2000\",\"nick\"\r\n"
                     "\"five\",\"1\",\"2\",\"3\",\"4\"\r\n"
                     "\"seven\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\"\r\n");
    WriteBytes(path + ".prog", "p");
    CCSVServerFileList received(dir.Path());
    int notified = 0;
    received.SetNotify([&] { ++notified; });
    received.StartLoad(path, "10.0.0.9");
    ASSERT_TRUE(WaitUntil([&] { return notified == 1; }));
    const CCSVServerFileList::Received& list = *received.GetReceived();
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0], (CStringArrayData{"Ab.TXT", "5", "/s/a.txt", "1197600000", "2000",
                                              "nick", "10.0.0.9"}));
    EXPECT_EQ(list.LowerName(0), "ab.txt") << "the name as searches see it";
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(PathExists(path + ".prog"));
}

// A file whose rows all have the wrong field count still notifies, with no rows. A missing file
// notifies nothing, which EndThread and the pumped events settle before the count is checked.
TEST(ReceivedList, OnlyFiveOrSevenFieldRowsLoadsAsEmptyAndAMissingFileNotifiesNothing) {
    TempFolder dir;
    WriteBytes(
        dir / "l",
        "\"0\"\r\n\"1\",\"2\",\"3\",\"4\",\"5\"\r\n\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\"\r\n");
    CCSVServerFileList received(dir.Path());
    int notified = 0;
    received.SetNotify([&] { ++notified; });
    received.StartLoad(dir / "l", "h");
    ASSERT_TRUE(WaitUntil([&] { return notified == 1; }));
    EXPECT_TRUE(received.GetReceived()->rows.empty());
    received.StartLoad(dir / "missing", "h");
    received.EndThread();
    PumpEvents(50);
    EXPECT_EQ(notified, 1);
}

TEST(ReceivedList, KeepsItsFirstRowsUpToTheRowLimit) {
    TempFolder dir;
    std::string rows = "\"0\"\r\n";
    for (int i = 0; i < 300; ++i)
        rows += "\"f" + std::to_string(i) + "\",\"1\",\"/s/f\",\"1\",\"1\",\"n\"\r\n";
    WriteBytes(dir / "l", rows);
    CCSVServerFileList received(dir.Path());
    // The limit keeps the first rows in file order and drops the rest.
    received.SetRowLimit(100);
    int notified = 0;
    received.SetNotify([&] { ++notified; });
    received.StartLoad(dir / "l", "h");
    ASSERT_TRUE(WaitUntil([&] { return notified == 1; }));
    const CCSVServerFileList::Received& list = *received.GetReceived();
    ASSERT_EQ(list.rows.size(), 100u) << "the header row and the first 100 files";
    EXPECT_EQ(list.rows.front()[0], "f0");
    EXPECT_EQ(list.rows.back()[0], "f99");
}

TEST(ReceivedList, DestroyingTheListWhileItLoadsIsSafe) {
    TempFolder dir;
    std::string big = "\"0\"\r\n";
    for (int i = 0; i < 5000; ++i)
        big += "\"f\",\"1\",\"/s/f\",\"1\",\"1\",\"n\"\r\n";
    WriteBytes(dir / "l", big);
    int notified = 0;
    {
        CCSVServerFileList received(dir.Path());
        received.SetNotify([&] { ++notified; });
        // The list is destroyed at the end of this block while the 5000-row load may still be
        // running. Pumping events afterwards would deliver a queued notification if one had been
        // sent.
        received.StartLoad(dir / "l", "h");
    }
    PumpEvents(50);
    EXPECT_EQ(notified, 0) << "the notification of a list that is gone is dropped";
}
