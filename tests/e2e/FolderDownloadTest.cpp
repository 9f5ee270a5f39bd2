// A folder of a fetched list downloaded as a whole between two nodes on
// loopback: a Japanese folder name, sub-folders, a name with a backslash and
// names with "..", every file byte for byte in the tree kept under the
// output folder, nothing anywhere else; and after both nodes restarted, the
// same folder asked again continues each unfinished file where it goes.
#include "app/CNodeActions.h"
#include "console/CConsoleOutput.h"
#include "console/CHeadlessCommands.h"
#include "console/CHeadlessPrinter.h"
#include "net/CBaseReceiveSock.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/ActionPeer.h"
#include "support/TransferDriver.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

// One million bytes; a.bin is 2 * kBlock + 77 = 2,000,077 bytes and the restart test's file 6 *
// kBlock + 17 = 6,000,017, so both take many of these units, and the restart test cuts the
// transfer only after more than 2,000,000 bytes have arrived.
constexpr std::int64_t kBlock = 1000000;

// Every regular file under `folder` (CP932), by its path relative to it.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    // The walk runs on the native path, while the keys and the reads below use the CP932 form that
    // the rest of the test compares against.
    const auto native = platform::ToNativePath(folder);
    // A folder with no native form gives an empty map, so a comparison with an expected tree fails
    // instead of throwing.
    if (!native)
        return files;
    std::error_code error;
    // The error_code overloads stop the walk at the first error rather than throwing out of a
    // polling lambda.
    for (auto it = std::filesystem::recursive_directory_iterator(*native, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        // generic_string gives forward slashes, matching the "/"-joined keys of the expected maps.
        const std::string relative =
            std::filesystem::relative(it->path(), *native).generic_string();
        // A name that does not convert is kept as it came, so it still appears in the map and
        // fails any comparison.
        const std::string cp932 = platform::Utf8ToCp932(relative).value_or(relative);
        // TrimSeparators keeps a folder given with a trailing "/" from producing "//" before the
        // name.
        files[cp932] = ReadBytes(TrimSeparators(folder) + "/" + cp932);
    }
    return files;
}

} // namespace

TEST(FolderDownload, AJapaneseTreeArrivesWholeUnderTheOutputFolderAndNowhereElse) {
    Peer a("nodeA");
    Peer b("nodeB");
    // "表" ends in the byte of "\": one character all the same.
    const std::string top = platform::Cp932("日本語の表");
    // Ends in "/", so each tree key is appended directly; MakeDirs below creates every sub-folder
    // before its file is written.
    const std::string share = b.Dir() / "share/";
    const std::map<std::string, std::string> tree = {
        {top + "/" + platform::Cp932("はじめに.txt"), TestBytes(1234, 1)},
        {top + "/sub/deep/a.bin", TestBytes(2 * kBlock + 77, 2)},
        {top + "/sub/b.bin", TestBytes(5000, 3)},
        {top + "/back\\slash/c.txt", TestBytes(10, 4)},
        {top + "/a..b/..d.txt", TestBytes(20, 5)},
    };
    for (const auto& [path, bytes] : tree) {
        MakeDirs(GetPathFolder(share + path));
        WriteBytes(share + path, bytes);
    }
    // A file beside the folder, not in it: the search sees tree.size() + 1 = 6 matches, but the
    // folder download must leave this one out.
    MakeDirs(share + "other");
    WriteBytes(share + "other/unrelated.txt", "not in the folder");
    b.actions->Shares().AddShareFolder(b.Dir() / "share");

    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    // The test counts on this query matching every file listed by the node at that address: five
    // tree files plus other/unrelated.txt.
    const std::string everything = "$$$127.0.0.1";
    ASSERT_TRUE(driver.RunUntil(
        [&] { return a.actions->Search().ShowMatches(everything).size() == tree.size() + 1; }));
    const auto rows = a.actions->Search().ShowMatches(everything);

    // Given all six rows, only those under share + top are queued, so the outcome's subject is
    // "5", not "6".
    const ActionOutcome outcome =
        a.actions->Search().DownloadFolder(rows, share + top, CSearchActions::Way::Direct);
    EXPECT_EQ(outcome.code, OutcomeCode::Queued);
    EXPECT_EQ(outcome.subject, std::to_string(tree.size()));
    EXPECT_EQ(a.actions->Views().TransferCount(TransferList::Downloads), tree.size())
        << "each file is a download of its own";
    // One row for the whole folder, named by its last part (top), not by the full remote path.
    std::vector<FolderDownloadRow> folders = a.actions->Views().FolderDownloads();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].folder, top);
    EXPECT_EQ(folders[0].files, static_cast<int>(tree.size()));
    EXPECT_FALSE(folders[0].Complete());
    for (const TransferRow& row : a.actions->Views().Transfers(TransferList::Downloads))
        EXPECT_EQ(row.folder.rfind(top, 0), 0u) << row.folder;

    // What lands under the output folder: the tree below the folder's own
    // name, the backslash parting a folder as it does everywhere in a name
    // that came from a peer.
    const std::map<std::string, std::string> expected = {
        {top + "/" + platform::Cp932("はじめに.txt"),
         tree.at(top + "/" + platform::Cp932("はじめに.txt"))},
        {top + "/sub/deep/a.bin", tree.at(top + "/sub/deep/a.bin")},
        {top + "/sub/b.bin", tree.at(top + "/sub/b.bin")},
        {top + "/back/slash/c.txt", tree.at(top + "/back\\slash/c.txt")},
        {top + "/a..b/..d.txt", tree.at(top + "/a..b/..d.txt")},
    };
    const std::string output = a.Dir() / "Output";
    // Events are gathered into told at every poll, because the checks after the waits look at all
    // of them together.
    std::vector<CTransferEvents::Event> told;
    const auto look = [&] {
        for (CTransferEvents::Event& event : a.actions->Events().Collect())
            told.push_back(std::move(event));
    };
    // First wait for the file count, then wait again until no download remains and every byte
    // matches, since a file can exist before it is whole.
    ASSERT_TRUE(driver.RunUntil([&] {
        look();
        return FilesUnder(output).size() == expected.size();
    }));
    ASSERT_TRUE(driver.RunUntil([&] {
        return a.actions->Transfers().Totals().downloads == 0 && FilesUnder(output) == expected;
    }));
    EXPECT_EQ(FilesUnder(output), expected);
    // The folder row turns complete only after its files have; a separate wait keeps this from
    // racing the last completion.
    ASSERT_TRUE(driver.RunUntil([&] {
        folders = a.actions->Views().FolderDownloads();
        return folders.size() == 1 && folders[0].Complete();
    })) << "the folder is complete when all its files are";
    EXPECT_EQ(folders[0].completeFiles, static_cast<int>(tree.size()));
    // The desktop hears of each file in its own folder, and once of the
    // folder when its last file completed.
    ASSERT_TRUE(driver.RunUntil([&] {
        look();
        return !told.empty() && told.back().kind == CTransferEvents::Kind::FolderCompleted;
    }));
    // One more collection picks up anything told after the wait's last poll.
    look();
    int completedFiles = 0;
    int completedFolders = 0;
    for (const CTransferEvents::Event& event : told) {
        if (event.kind == CTransferEvents::Kind::DownloadCompleted) {
            ++completedFiles;
            // Each file's completion names a folder inside output/top, e.g. output/top/sub/deep
            // for a.bin.
            EXPECT_EQ(event.folder.rfind(output + "/" + top, 0), 0u) << event.folder;
        } else if (event.kind == CTransferEvents::Kind::FolderCompleted) {
            ++completedFolders;
            // The folder event carries the folder's short name in file, its full place under the
            // output folder in folder, and the tree's five files.
            EXPECT_EQ(event.file, top);
            EXPECT_EQ(event.folder, output + "/" + top);
            EXPECT_EQ(event.files, static_cast<int>(tree.size()));
        }
    }
    EXPECT_EQ(completedFiles, static_cast<int>(tree.size()));
    EXPECT_EQ(completedFolders, 1);

    // Nothing of it anywhere else: the cache holds no file of the tree and
    // no destination left behind, and no other folder of either node
    // received one.
    for (const auto& [path, bytes] : FilesUnder(a.Dir().Path())) {
        // Files under Output are the download itself; every other file of node A is checked for a
        // stray copy of a tree file or a leftover ".dest".
        if (path.rfind("Output/", 0) == 0)
            continue;
        for (const auto& [name, wanted] : expected) {
            (void)wanted;
            EXPECT_NE(GetPathFileName(path), GetPathFileName(name)) << path;
        }
        EXPECT_EQ(path.find(".dest"), std::string::npos) << path;
    }
}

TEST(FolderDownload, RowsOutsideTheFolderAreLeftAndAHostileListStaysUnderTheOutputFolder) {
    Peer a("nodeA");
    const auto row = [](const std::string& path) {
        // A hand-made result row: the file name first and its full path third, the other fields
        // fixed.
        return std::make_shared<const CStringArrayData>(
            CStringArrayData{GetPathFileName(path), "10", path, "0", "1", "x", "127.0.0.1"});
    };
    const std::vector<CSearchActions::SearchHit> rows = {row("/s/docs2/a.txt"),
                                                         row("/s/doc/b.txt")};
    // "/s/docs2" and "/s/doc" share only a prefix with "/s/docs", so neither row belongs to it.
    EXPECT_EQ(a.actions->Search().DownloadFolder(rows, "/s/docs", CSearchActions::Way::Direct).code,
              OutcomeCode::NoSuchEntry)
        << "a folder whose name only begins the same is another folder";
    // A refused folder queues nothing.
    EXPECT_EQ(a.actions->Views().TransferCount(TransferList::Downloads), 0u);

    // A hostile list: parents, an absolute path, backslashes; every file
    // is meant for a folder under the output folder.
    const std::vector<CSearchActions::SearchHit> hostile = {
        row("/s/docs/../../../etc/p.txt"), row("/s/docs/..\\..\\q.txt"), row("/s/docs//abs/r.txt")};
    // All three rows start with "/s/docs/", so all are queued even though their paths try to climb
    // out.
    const ActionOutcome outcome =
        a.actions->Search().DownloadFolder(hostile, "/s/docs", CSearchActions::Way::Direct);
    EXPECT_EQ(outcome.code, OutcomeCode::Queued);
    EXPECT_EQ(outcome.subject, "3");
    std::vector<std::string> destinations;
    // Each queued download leaves a ".dest" file in the cache holding where it goes; their
    // contents are collected here.
    for (const auto& [path, bytes] : FilesUnder(CacheFolder(a.Dir().Path()))) {
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".dest") == 0)
            destinations.push_back(bytes);
    }
    std::sort(destinations.begin(), destinations.end());
    // The ".." parts and the empty part are dropped: "../../../etc/p.txt" goes to docs/etc,
    // "..\..\q.txt" to docs, "//abs/r.txt" to docs/abs.
    EXPECT_EQ(destinations, (std::vector<std::string>{"docs", "docs/abs", "docs/etc"}));
}

// A folder download cut off mid-file, both nodes restarted, the same folder
// asked again: the unfinished file is continued (not begun again under a
// new name) and lands in its place in the tree.
TEST(FolderDownload, AnInterruptedFolderContinuesIntoItsPlaceAfterARestart) {
    Peer a("nodeA");
    Peer b("nodeB", false, 10000000);
    const std::string top = platform::Cp932("表");
    const std::string big = TestBytes(6 * kBlock + 17, 21);
    const std::string share = b.Dir() / "share/";
    MakeDirs(share + top + "/sub");
    WriteBytes(share + top + "/sub/r.bin", big);
    b.actions->Shares().AddShareFolder(b.Dir() / "share");
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    // Worked out before any download, so it names the cache file the first attempt writes and the
    // second must continue.
    const std::string cache =
        CachePath(a.Dir().Path(), "r.bin", static_cast<std::int64_t>(big.size()));
    {
        TransferDriver driver(10);
        ASSERT_TRUE(
            driver.RunUntil([&] { return a.actions->Search().ShowMatches("r.bin").size() == 1; }));
        EXPECT_EQ(a.actions->Search()
                      .DownloadFolder(a.actions->Search().ShowMatches("r.bin"), share + top,
                                      CSearchActions::Way::Direct)
                      .code,
                  OutcomeCode::Queued);
        // The first receive entry's data socket is cast; until it exists and is a receiving socket
        // the cast gives null and the wait goes on.
        ASSERT_TRUE(driver.RunUntil([&] {
            auto* receiver =
                dynamic_cast<CBaseReceiveSock*>(a.node->theFileReceiveList.GetAt(0)->GetDataSock());
            return receiver && receiver->GetItemInfo().GetPosition() > 2 * kBlock;
        }));
        // The cut comes from the uploading side, mid-file, after more than two units have arrived.
        EXPECT_TRUE(b.actions->Transfers().Disconnect(TransferList::Uploads, 0).Succeeded());
        ASSERT_TRUE(
            driver.RunUntil([&] { return a.actions->Transfers().Totals().downloads == 0; }));
    }
    a.Shut();
    b.Shut();
    // The saved destination is top + "/sub", the file's folder below the downloaded folder's name.
    EXPECT_EQ(ReadDestination(cache), top + "/sub") << "where it goes outlives the node";
    // B boots first so that A's list request after its own boot can reach it.
    b.Boot();
    a.Boot();
    ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(
        driver.RunUntil([&] { return a.actions->Search().ShowMatches("r.bin").size() == 1; }));
    EXPECT_EQ(a.actions->Search()
                  .DownloadFolder(a.actions->Search().ShowMatches("r.bin"), share + top,
                                  CSearchActions::Way::Direct)
                  .code,
              OutcomeCode::Queued);
    const std::string target = a.Dir() / ("Output/" + top + "/sub/r.bin");
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(target); }));
    EXPECT_EQ(ReadBytes(target), big);
    // A cache name with "(2)" would mean a second, separate download of the same name and size;
    // its absence shows the first cache file was continued.
    EXPECT_FALSE(PathExists(CacheFolder(a.Dir().Path()) + "r(2).bin__incomplete__" +
                            std::to_string(big.size())))
        << "continued, not begun again";
    // Once the file sits in its place, its destination record is gone too.
    EXPECT_FALSE(PathExists(DestinationFilePath(cache)));
}

// The line console's download-folder: by a result's number, or by a folder
// path; it tells the folder and the count of files.
TEST(FolderDownload, TheConsoleTakesAResultsFolderOrAPath) {
    Peer a("nodeA");
    Peer b("nodeB");
    const std::string share = b.Dir() / "share/";
    MakeDirs(share + "docs/inner");
    WriteBytes(share + "docs/x.txt", "x");
    WriteBytes(share + "docs/inner/y.txt", "yy");
    WriteBytes(share + "z.txt", "zzz");
    b.actions->Shares().AddShareFolder(b.Dir() / "share");
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    // Three files in the share: docs/x.txt, docs/inner/y.txt and z.txt.
    ASSERT_TRUE(driver.RunUntil(
        [&] { return a.actions->Search().ShowMatches("$$$127.0.0.1").size() == 3; }));

    char* data = nullptr;
    std::size_t size = 0;
    // The console writes into memory, so every printed line can be searched afterwards.
    std::FILE* file = open_memstream(&data, &size);
    {
        CConsoleOutput console(true, file);
        CHeadlessPrinter print(console);
        CHeadlessCommands commands(*a.actions, print);
        // No argument: the usage error checked below.
        commands.Execute("download-folder");
        // No search has run yet, so result 0 does not exist.
        commands.Execute("download-folder 0");
        commands.Execute("search txt");
        // A path no listed file lies under gives the no-such-entry event.
        commands.Execute("download-folder " + share + "nothing-here");
        // Only y.txt lies under docs/inner, so one file, mode "down".
        commands.Execute("download-folder " + share + "docs/inner");
        // docs holds x.txt and inner/y.txt: two files, with mode "up-request" for the "up" form.
        commands.Execute("download-folder up " + share + "docs");
        // Lists both folders in the order asked: inner at index 0, docs at index 1.
        commands.Execute("folders");
    }
    std::fclose(file);
    const std::string printed(data, size);
    std::free(data);
    EXPECT_NE(printed.find(R"("event":"error","text":"usage: download-folder [up] N|PATH")"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(R"("text":"no such entry: 0")"), std::string::npos) << printed;
    EXPECT_NE(printed.find(R"("event":"no-such-entry")"), std::string::npos) << printed;
    EXPECT_NE(printed.find(R"("event":"folder-registered","files":1,"folder":")" + share +
                           R"(docs/inner","mode":"down")"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(R"("files":2,"folder":")" + share + R"(docs","mode":"up-request")"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(R"("complete":0,"complete-files":0,"event":"folder-download","files":1,)"
                           R"("folder":"inner","index":0)"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(R"("files":2,"folder":"docs","index":1)"), std::string::npos) << printed;
    // The folder lands under its own last name, Output/inner, not under its remote path.
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/inner/y.txt"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/inner/y.txt"), "yy");
}
