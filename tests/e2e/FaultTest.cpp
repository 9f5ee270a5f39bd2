// Faults against real tovrel-node processes: hostile peers, processes killed
// mid-transfer, a full disk, damaged progress files. Each case ends with the
// same check: the node still answers, and no byte of a user's data is lost
// or passed off as complete.
#include "manage/CNode.h"
#include "protocol/ErrorCodes.h"
#include "store/CCSVWriteHandle.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"
#include "support/NodeProcess.h"
#include "support/TempFolder.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kBlock = 1000000;

bool CacheIsEmpty(const std::string& folder) {
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    ListFolder(files, folders, folder + "/Cashe");
    return files.empty();
}

// A node whose control answers announce a list of 2 GB.
class HugeListNode : public CNode {
public:
    using CNode::CNode;
    std::int64_t GetListFileSize() override { return 2147483647; }
};

// A listening uploader process sharing one file.
struct Uploader {
    int port = FreePort();
    std::string folder;
    std::string file;
    std::unique_ptr<NodeProcess> process;

    Uploader(const TempFolder& dir, const std::string& bytes, int speed = 100000000) {
        folder = dir / "up";
        WriteNodeSettings(folder, port, "up", speed);
        MakeDirs(folder + "/share");
        file = folder + "/share/data.bin";
        WriteBytes(file, bytes);
        Start();
        process->Send("share " + folder + "/share");
        EXPECT_TRUE(process->WaitFor("share"));
    }
    void Start() {
        process = std::make_unique<NodeProcess>(folder, true);
        EXPECT_TRUE(
            process->WaitFor("started", [](auto& e) { return e["listening"].toInt() == 1; }));
    }
};

// A downloader process that has fetched the uploader's list and found the file.
struct Downloader {
    std::string folder;
    std::unique_ptr<NodeProcess> process;

    Downloader(const TempFolder& dir, int uploaderPort, const std::string& shell = {}) {
        folder = dir / "down";
        WriteNodeSettings(folder, FreePort(), "down", 100000000);
        Start(shell);
        process->Send("add-node 127.0.0.1 " + std::to_string(uploaderPort) + " up");
    }
    void Start(const std::string& shell = {}) {
        process = std::make_unique<NodeProcess>(folder, false, shell);
        EXPECT_TRUE(process->WaitFor("started"));
    }
    bool FindFile() {
        process->Send("lists 0");
        if (!process->WaitFor("list-arrived"))
            return false;
        process->Send("search data.bin");
        return process->WaitFor("end", [](auto& e) {
            return e["table"].toString() == "result" && e["hits"].toInt() == 1;
        });
    }
};

// A small file system of the test's own: a tmpfs of `bytes` mounted on
// `folder` (made when missing), unmounted when the object goes, also when a
// check failed. Mounting needs root (or the right to mount); Mounted() says
// whether it worked.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, std::int64_t bytes) : m_folder(folder) {
        MakeDirs(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs",
                                                MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH); // a process still in it cannot hold it
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

} // namespace

TEST(Faults, HostileBytesAndConnectionStormsLeaveTheNodeServing) {
    TempFolder dir;
    const std::string bytes = TestBytes(1234567, 31);
    Uploader up(dir, bytes);
    auto expectRefused = [&](const std::vector<std::string>& pieces) {
        RawPeer peer;
        ASSERT_TRUE(peer.ConnectLoopback(up.port));
        ASSERT_TRUE(WaitUntil([&] { return peer.connectError == 0; }));
        for (const std::string& piece : pieces) {
            peer.SendString(piece);
            PumpEvents(150);
        }
        ASSERT_TRUE(WaitUntil([&] { return peer.closedByPeer; }, 10000));
        EXPECT_EQ(peer.received.rfind("PRT_ERROR@1003@up@", 0), 0u)
            << "[" << peer.received << "] after " << pieces[0].substr(0, 40);
    };
    std::string garbage = TestBytes(3000, 7);
    for (char& c : garbage)
        c = c ? c : 'z';
    expectRefused({garbage});
    expectRefused({"PRT_CTRL_SIZEQUE@4294967295@" + std::string(5000, 'A') +
                   "@1.02@0@100@"});                                  // cut at 1024 bytes
    expectRefused({"PRT_CTRL_SIZE", "QUE@4294967295@x@1.02@0@100@"}); // a text split over two reads

    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int i = 0; i < 35; ++i) {
        silent.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(silent.back()->ConnectLoopback(up.port));
        ASSERT_TRUE(WaitUntil([&] { return silent.back()->connectError == 0; }));
        PumpEvents(20);
    }
    EXPECT_TRUE(WaitUntil([&] {
        int closed = 0;
        for (auto& p : silent)
            closed += p->closedByPeer ? 1 : 0;
        return closed == 4;
    })) << "at most 31 silent connections are held";
    silent.clear();

    for (int i = 0; i < 1000; ++i) {
        RawPeer burst;
        burst.ConnectLoopback(up.port);
    }
    PumpEvents(300);
    ASSERT_TRUE(up.process->Answers());

    // What it shares still arrives whole.
    TestNode a{"a"};
    a.Listen();
    a->theIniFileData.Client().SetLineSpeed(100000000);
    CStringArrayData row{"data.bin", std::to_string(bytes.size()), up.file,
                         "0",        std::to_string(up.port),      "up",
                         "127.0.0.1"};
    a->theFileReceiveList.StartDownload(row, *CachePathForRow(a->ProgramFolder(), row));
    TransferDriver driver;
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/data.bin"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/data.bin"), bytes);
}

TEST(Faults, HostileListsNeitherEscapeTheFoldersNorHangTheNode) {
    TempFolder dir;
    // The node under attack runs as a process and fetches the lists of two
    // hostile nodes that run here.
    Uploader target(dir, "x");
    TestNode hostile{"hostile"};
    const int hostilePort = hostile.Listen();
    {
        CCSVWriteHandle list;
        list.push_back({"0"});
        const char* names[] = {"../x", "a/b", "\\..\\y", "", "..", "ok.txt"};
        for (int i = 0; i < 5000; ++i)
            list.push_back({names[i % 6], "10", "/nowhere/f" + std::to_string(i), "0",
                            std::to_string(hostilePort), "hostile"});
        hostile->theSharedFileList.NextListNumber();
        ASSERT_TRUE(list.WriteFile(hostile->theSharedFileList.ListFilePath()));
    }
    TempFolder hugeDir;
    HugeListNode huge(hugeDir.Path(), TestServices());
    huge.Hub().Start();
    ASSERT_TRUE(huge.theListenSock.Listen(0));
    huge.theIniFileData.Server().SetFilePort(huge.theListenSock.LocalPort());
    huge.theSharedFileList.Rebuild(huge.theFileSendList.GetFolderList());

    NodeProcess& node = *target.process;
    node.Send("add-node 127.0.0.1 " + std::to_string(hostilePort) + " hostile");
    node.Send("add-node 127.0.0.1 " + std::to_string(huge.theListenSock.LocalPort()) + " huge");
    node.Send("lists all");
    auto arrived = [&](int files) {
        return node.Seen("list-arrived", [files](auto& e) { return e["files"].toInt() == files; });
    };
    {
        // The hostile rows all arrive (the peers' clocks run slowly enough
        // for a node that may be slow).
        TransferDriver slow(5);
        ASSERT_TRUE(slow.RunUntil([&] { return arrived(5000); }, 120000)) << node.Dump();
    }
    // The list announced at 2 GB ends at its sender's stall limit and loads
    // what came (its header only).
    TransferDriver driver(500);
    ASSERT_TRUE(driver.RunUntil([&] { return arrived(0); })) << node.Dump();

    node.Send("search $$$127.0.0.1");
    ASSERT_TRUE(node.WaitFor("end", [](auto& e) { return e["table"].toString() == "result"; }));
    for (int i = 0; i < 6; ++i)
        node.Send("download " + std::to_string(i));
    driver.RunUntil([] { return false; }, 3000);
    ASSERT_TRUE(node.Answers());
    EXPECT_FALSE(PathExists(dir / "x"));
    EXPECT_FALSE(PathExists(dir / "y"));
    EXPECT_FALSE(PathExists(dir / "up/x"));
    EXPECT_FALSE(PathExists(dir / "up/a"));
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    ListFolder(files, folders, dir / "up/Cashe");
    for (const CFileData& f : files)
        EXPECT_EQ(GetPathFolder(f.path), dir / "up/Cashe/") << f.path;
    EXPECT_EQ(ReadBytes(target.file), "x") << "the shared file is untouched";
}

TEST(Faults, ADownloaderKilledMidTwoLineDownloadResumesWhole) {
    TempFolder dir;
    const std::string bytes = TestBytes(8 * kBlock + 5, 32);
    Uploader up(dir, bytes, 1000000); // a megabyte a second per line: time to kill it
    Downloader down(dir, up.port);
    ASSERT_TRUE(down.FindFile());
    down.process->Send("download 0");
    down.process->Send("download 0 resume");
    ASSERT_TRUE(down.process->WaitFor("download-started"));
    ASSERT_TRUE(down.process->WaitFor("download-started"));
    PumpEvents(1500);
    down.process->Kill(); // SIGKILL
    EXPECT_TRUE(
        IsResumable(down.folder + "/Cashe/data.bin__incomplete__" + std::to_string(bytes.size())));

    down.Start();
    // Registered nodes are saved when the node stops; after a kill the user
    // registers it again.
    down.process->Send("add-node 127.0.0.1 " + std::to_string(up.port) + " up");
    ASSERT_TRUE(down.FindFile());
    down.process->Send("download 0 resume");
    ASSERT_TRUE(down.process->WaitFor("download-completed", nullptr, 60000))
        << down.process->Dump();
    ASSERT_TRUE(WaitUntil([&] { return PathExists(down.folder + "/Output/data.bin"); }, 10000));
    EXPECT_EQ(ReadBytes(down.folder + "/Output/data.bin"), bytes);
    EXPECT_TRUE(CacheIsEmpty(down.folder));
    EXPECT_TRUE(down.process->Answers());
}

TEST(Faults, AnUploaderKilledMidTransferIsResumedWhenItIsBack) {
    TempFolder dir;
    const std::string bytes = TestBytes(5 * kBlock + 9, 33);
    Uploader up(dir, bytes, 1000000);
    Downloader down(dir, up.port);
    ASSERT_TRUE(down.FindFile());
    down.process->Send("download 0");
    ASSERT_TRUE(down.process->WaitFor("download-started"));
    PumpEvents(1500);
    up.process->Kill();
    ASSERT_TRUE(down.process->WaitFor("download-incomplete"));
    const std::string cache =
        down.folder + "/Cashe/data.bin__incomplete__" + std::to_string(bytes.size());
    EXPECT_TRUE(IsResumable(cache)) << "cache and progress file are kept";
    EXPECT_FALSE(PathExists(down.folder + "/Output/data.bin"));
    down.process->Send("downloads");
    ASSERT_TRUE(down.process->WaitFor("download"));
    EXPECT_EQ(down.process->last["state"].toString().toStdString(), "未完成");

    up.Start();
    down.process->Send("connect 0");
    ASSERT_TRUE(down.process->WaitFor("download-completed", nullptr, 60000));
    ASSERT_TRUE(WaitUntil([&] { return PathExists(down.folder + "/Output/data.bin"); }, 10000));
    EXPECT_EQ(ReadBytes(down.folder + "/Output/data.bin"), bytes);
}

TEST(Faults, AFullDiskGivesAClearErrorAndNothingPassedOffAsComplete) {
    TempFolder dir;
    const std::string bytes = TestBytes(4 * kBlock, 34);
    Uploader up(dir, bytes);
    Downloader down(dir, up.port, "ulimit -f 2000"); // at most 2 MB per file
    ASSERT_TRUE(down.FindFile());
    down.process->Send("download 0");
    ASSERT_TRUE(down.process->WaitFor("download-failed|download-incomplete", nullptr, 30000))
        << down.process->Dump();
    EXPECT_EQ(down.process->last["error"].toInt(), 1002);
    EXPECT_EQ(down.process->last["message"].toString().toStdString(), "ファイルが開きません");
    EXPECT_FALSE(PathExists(down.folder + "/Output/data.bin"));
    EXPECT_TRUE(down.process->Answers());
}

TEST(Faults, AFullDiskSaysWhereAndTheDownloadResumesWholeOnceThereIsRoom) {
    // The cache folder, or the output folder, on a small disk of its own
    // that a filler file leaves 2 MB of; the file is 4 MB. Once the filler
    // is deleted the same download goes on to the end.
    struct Case {
        const char* folder; // under the downloader's data folder
    } cases[] = {
        {"Cashe"},  // the bytes cannot be written into the cache file
        {"Output"}, // the complete file cannot be copied into the output folder
    };
    const std::string bytes = TestBytes(4 * kBlock, 36);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TempFolder dir;
        Uploader up(dir, bytes);
        Downloader down(dir, up.port);
        const std::string full = down.folder + "/" + c.folder;
        SmallDisk disk(full, 8 * kBlock);
        if (!disk.Mounted())
            GTEST_SKIP() << "a tmpfs cannot be mounted here (root only)";
        const std::string filler = full + "/filler";
        WriteBytes(filler, std::string(6 * kBlock, 'f'));
        ASSERT_TRUE(down.FindFile());
        down.process->Send("download 0");
        ASSERT_TRUE(down.process->WaitFor(
            "download-incomplete|download-failed",
            [](auto& e) { return e["error"].toInt() == kErrDiskFull; }, 60000))
            << down.process->Dump();
        const QJsonObject ended = down.process->last;
        EXPECT_EQ(ended["error-path"].toString().toStdString(), full);
        EXPECT_EQ(ended["message"].toString().toStdString(), "ディスクの空きがありません: " + full);
        down.process->Send("downloads");
        ASSERT_TRUE(down.process->WaitFor("download"));
        const QJsonObject row = down.process->last;
        EXPECT_EQ(row["state-code"].toString().toStdString(), "incomplete");
        EXPECT_EQ(row["state"].toString().toStdString(), "未完成");
        EXPECT_EQ(row["error"].toInt(), kErrDiskFull);
        EXPECT_EQ(row["error-path"].toString().toStdString(), full);
        // Nothing of the file in the output folder, and the cache kept.
        std::vector<CFileData> files;
        std::vector<std::string> folders;
        ListFolder(files, folders, down.folder + "/Output");
        for (const CFileData& f : files)
            EXPECT_EQ(GetPathFileName(f.path), "filler") << f.path;
        const std::string cache =
            down.folder + "/Cashe/data.bin__incomplete__" + std::to_string(bytes.size());
        EXPECT_TRUE(IsResumable(cache)) << "cache and progress file are kept";
        // The uploader heard of it as of a file that cannot be written, as
        // it always did, and goes on serving.
        EXPECT_TRUE(up.process->Answers());

        ASSERT_FALSE(DeleteFileForce(filler));
        ASSERT_FALSE(PathExists(filler));
        down.process->Send("connect 0");
        ASSERT_TRUE(down.process->WaitFor(
            "download-completed", [](auto& e) { return e["error"].toInt() == 0; }, 60000))
            << down.process->Dump();
        ASSERT_TRUE(WaitUntil([&] { return PathExists(down.folder + "/Output/data.bin"); }, 10000));
        EXPECT_EQ(ReadBytes(down.folder + "/Output/data.bin"), bytes);
        EXPECT_TRUE(WaitUntil([&] { return !IsResumable(cache) && !PathExists(cache); }, 10000))
            << "the cache is emptied once the file is in the output folder";
        EXPECT_TRUE(down.process->Answers());
        down.process.reset(); // out of the small disk before it goes
    }
}

TEST(Faults, DamagedProgressFilesNeverYieldAnIncompleteFile) {
    const std::string bytes = TestBytes(3 * kBlock + 500, 35);
    const std::string cacheName = "data.bin__incomplete__" + std::to_string(bytes.size());
    struct Case {
        const char* what;
        std::string prog;
    } cases[] = {
        {"truncated", std::string(10, '\0')},
        {"shorter than its size calls for", std::string(64, '\0') + std::string(2, '\0')},
        {"longer than its size calls for", std::string(64, '\0') + std::string(9, '\0')},
        {"header garbled", std::string(64, 'A') + std::string(4, '\0')},
        {"unknown states", std::string(64, '\0') + std::string("\x07\x00\x09\x00", 4)},
    };
    TempFolder shared;
    Uploader up(shared, bytes);
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string folder = dir / "down";
        WriteNodeSettings(folder, FreePort(), "down", 100000000);
        MakeDirs(folder + "/Cashe");
        WriteBytes(folder + "/Cashe/" + cacheName, "");
        WriteBytes(folder + "/Cashe/" + cacheName + ".prog", c.prog);
        NodeProcess down(folder, false); // its start frees what a dead run held
        ASSERT_TRUE(down.WaitFor("started"));
        down.Send("add-node 127.0.0.1 " + std::to_string(up.port) + " up");
        down.Send("lists 0");
        ASSERT_TRUE(down.WaitFor("list-arrived")) << c.what;
        down.Send("search data.bin");
        ASSERT_TRUE(down.WaitFor("result")) << c.what;
        down.Send("download 0 resume");
        ASSERT_TRUE(
            down.WaitFor("download-completed|download-incomplete|download-failed", nullptr, 30000))
            << c.what << "\n"
            << down.Dump();
        const QJsonObject ending = down.last;
        const bool completed =
            ending["event"].toString() == "download-completed" && ending["error"].toInt() == 0;
        ASSERT_TRUE(down.Answers()) << c.what;
        const std::string out = folder + "/Output/data.bin";
        if (completed) {
            ASSERT_TRUE(WaitUntil([&] { return PathExists(out); }, 10000)) << c.what;
            EXPECT_EQ(ReadBytes(out), bytes) << c.what;
        } else {
            EXPECT_NE(ending["error"].toInt(), 0) << c.what << ": a stop the user can see\n"
                                                  << down.Dump();
            EXPECT_FALSE(PathExists(out))
                << c.what << ": nothing incomplete reaches the output folder";
            EXPECT_TRUE(PathExists(folder + "/Cashe/" + cacheName))
                << c.what << ": the cache is kept";
        }
    }
}

TEST(Faults, AnUnsolicitedUploadPairMakesNoFileAnywhere) {
    // A peer opens an upload's control and data connections that no request
    // of this node asked for, and goes on as if this node were waiting for
    // its file: the line has no cache path, so it ends with 1002 and nothing
    // is created, neither in the data folder nor in the working folder.
    auto files = [](const std::string& folder) {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (!entry.is_directory()) // a receiving line makes the cache folder
                paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const std::string cwd = std::filesystem::current_path().string();
    const std::vector<std::vector<std::string>> cases = {
        {"PRT_FILEUP_CNT_FILE@5@evil@"},
        {"PRT_FILEUP_UPINFO@5@evil@/share/a.txt@0@100@"},
        {"PRT_FILEUP_CNT_FILE@5@evil@", "PRT_FILEUP_UPINFO@5@evil@/share/a.txt@0@100@"},
    };
    for (const auto& messages : cases) {
        SCOPED_TRACE(messages.back());
        TestNode node{"victim"};
        const int port = node.Listen();
        ASSERT_GT(port, 0);
        const std::vector<std::string> before = files(node.Dir().Path());
        const std::vector<std::string> cwdBefore = files(cwd);

        RawPeer ctrl;
        ASSERT_TRUE(ctrl.ConnectLoopback(port));
        ASSERT_TRUE(WaitUntil([&] { return ctrl.connectError == 0; }));
        ctrl.SendString("PRT_FILEUP_CTRL@5@evil@");
        ASSERT_TRUE(WaitUntil([&] {
            return ctrl.received.find("_CNT_CTRL@") != std::string::npos;
        })) << ctrl.received;
        RawPeer data;
        ASSERT_TRUE(data.ConnectLoopback(port));
        ASSERT_TRUE(WaitUntil([&] { return data.connectError == 0; }));
        data.SendString("PRT_FILEUP_FILE@5@evil@");
        ASSERT_TRUE(WaitUntil([&] {
            return ctrl.received.find("_CNT_FILE@") != std::string::npos;
        })) << ctrl.received;
        for (const std::string& text : messages) {
            ctrl.SendString(text);
            PumpEvents(50);
        }
        ASSERT_TRUE(WaitUntil([&] {
            return ctrl.received.find("PRT_ERROR@1002@victim@") != std::string::npos;
        })) << ctrl.received;
        bool lineFailed = false;
        for (CBaseSockOpe* entry : node->theFileReceiveList)
            if (CBaseSock* sock = entry->GetDataSock())
                lineFailed = lineFailed || sock->GetError() == 1002;
        EXPECT_TRUE(lineFailed) << "the line ends with 1002";
        EXPECT_EQ(files(node.Dir().Path()), before);
        EXPECT_EQ(files(cwd), cwdBefore);
        EXPECT_FALSE(PathExists(".prog"));
    }
}
