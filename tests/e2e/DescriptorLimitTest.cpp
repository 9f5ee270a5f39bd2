// Two tovrel-node processes, each allowed 64 descriptors, move hundreds of
// small files and lists: every file arrives whole, and each node ends with
// about as many descriptors as it had idle. A node whose descriptor table is
// filled by connections that say nothing waits without using the processor,
// and answers as soon as they are gone.
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/NodeProcess.h"
#include "support/TempFolder.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::string kLimit64 = "ulimit -n 64";
// A download holds four descriptors on the downloading side (two
// connections, the cache file and its progress file). A line that has its
// last block is free for the next download a moment before the uploader
// closes its connections, so twice the lines may hold them at once: six
// lines need at most 48 besides the idle ones.
constexpr int kLines = 6;
// "Within a few": the control connections between the nodes, and a little room.
constexpr int kFew = 3;

// The descriptors process `pid` holds.
int DescriptorsOf(qint64 pid) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return error ? -1 : count;
}

// Processor time process `pid` has used so far, in clock ticks (user and system).
long CpuTicksOf(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i == 11 || i == 12) // utime and stime, the 14th and 15th fields
            ticks += std::stol(field);
    }
    return ticks;
}

std::string Name(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "f%03d.bin", i);
    return text;
}

// Node B shares `files` small files; node A has registered B. Both run with
// at most 64 descriptors. `idleA`/`idleB`: their descriptors before anything
// connected.
struct LimitedPair {
    TempFolder dir;
    int portA = FreePort();
    int portB = FreePort();
    std::unique_ptr<NodeProcess> a;
    std::unique_ptr<NodeProcess> b;
    int idleA = -1;
    int idleB = -1;

    explicit LimitedPair(int files) {
        WriteNodeSettings(dir / "a", portA, "ay", 100000000);
        WriteNodeSettings(dir / "b", portB, "bee", 100000000);
        MakeDirs(dir / "a/share");
        MakeDirs(dir / "b/share");
        WriteBytes(dir / "a/share/mine.txt", "a's own file");
        for (int i = 0; i < files; ++i)
            WriteBytes(dir / ("b/share/" + Name(i)),
                       TestBytes(700 + static_cast<std::size_t>(i) * 7, static_cast<unsigned>(i)));
        b = std::make_unique<NodeProcess>(dir / "b", true, kLimit64);
        a = std::make_unique<NodeProcess>(dir / "a", true, kLimit64);
        EXPECT_TRUE(b->WaitFor("started"));
        EXPECT_TRUE(a->WaitFor("started"));
        b->Send("share " + dir / "b/share");
        EXPECT_TRUE(b->WaitFor("share", [&](auto& e) { return e["files"].toInt() == files; }));
        a->Send("share " + dir / "a/share");
        EXPECT_TRUE(a->WaitFor("share"));
        b->Send("set upload-lines " + std::to_string(kLines));
        a->Send("set download-lines " + std::to_string(kLines));
        EXPECT_TRUE(a->Answers() && b->Answers());
        idleA = DescriptorsOf(a->Pid());
        idleB = DescriptorsOf(b->Pid());
        a->Send("add-node 127.0.0.1 " + std::to_string(portB) + " bee");
        EXPECT_TRUE(a->WaitFor("node-added"));
    }

    // Fetches B's list and finds every file: result index -> file name.
    std::map<int, std::string> FindFiles(int files) {
        a->Send("lists 0");
        EXPECT_TRUE(
            a->WaitFor("list-arrived", [&](auto& e) { return e["files"].toInt() == files; }));
        a->Send("search bin");
        std::map<int, std::string> found;
        for (int i = 0; i < files && a->WaitFor("result"); ++i)
            found[a->last["index"].toInt()] = a->last["file"].toString().toStdString();
        EXPECT_TRUE(a->WaitFor("end", [](auto& e) { return e["table"].toString() == "result"; }));
        return found;
    }

    // Every download ends completed; false at the first that fails.
    bool DownloadsComplete(int count) {
        for (int done = 0; done < count; ++done) {
            if (!a->WaitFor("download-completed|download-failed|download-incomplete", nullptr,
                            120000) ||
                a->last["event"].toString() != "download-completed") {
                ADD_FAILURE() << "after " << done << " downloads: " << a->Dump()
                              << "\nthe uploader:\n"
                              << b->Dump();
                return false;
            }
        }
        return true;
    }

    // Both nodes are back within a few descriptors of their idle count.
    void ExpectIdleDescriptors() {
        const bool back = WaitUntil(
            [&] {
                return DescriptorsOf(a->Pid()) <= idleA + kFew &&
                       DescriptorsOf(b->Pid()) <= idleB + kFew;
            },
            20000);
        EXPECT_TRUE(back) << "A: " << DescriptorsOf(a->Pid()) << " (idle " << idleA
                          << "), B: " << DescriptorsOf(b->Pid()) << " (idle " << idleB << ")";
        std::printf("descriptors: A idle %d, now %d; B idle %d, now %d\n", idleA,
                    DescriptorsOf(a->Pid()), idleB, DescriptorsOf(b->Pid()));
        EXPECT_TRUE(a->Answers());
        EXPECT_TRUE(b->Answers());
    }

    void ExpectFilesArrived(const std::map<int, std::string>& files) {
        for (const auto& [index, name] : files)
            EXPECT_EQ(ReadBytes(dir / ("a/Output/" + name)), ReadBytes(dir / ("b/share/" + name)))
                << name;
    }
};

} // namespace

TEST(DescriptorLimit, TwoHundredDownloadsBetweenNodesOf64Descriptors) {
    constexpr int kFiles = 200;
    LimitedPair p(kFiles);
    const auto files = p.FindFiles(kFiles);
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kFiles));
    for (const auto& [index, name] : files)
        p.a->Send("download " + std::to_string(index));
    ASSERT_TRUE(p.DownloadsComplete(kFiles));
    p.ExpectFilesArrived(files);
    p.ExpectIdleDescriptors();
}

TEST(DescriptorLimit, TwoHundredUploadsByUpRequestBetweenNodesOf64Descriptors) {
    constexpr int kFiles = 200;
    LimitedPair p(kFiles);
    const auto files = p.FindFiles(kFiles);
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kFiles));
    for (const auto& [index, name] : files)
        p.a->Send("download " + std::to_string(index) + " up");
    ASSERT_TRUE(p.DownloadsComplete(kFiles));
    p.ExpectFilesArrived(files);
    EXPECT_TRUE(p.b->Seen("upload-completed"));
    p.ExpectIdleDescriptors();
}

TEST(DescriptorLimit, FiftyListFetchesEachWayBetweenNodesOf64Descriptors) {
    constexpr int kFiles = 20;
    constexpr int kRounds = 25;
    LimitedPair p(kFiles);
    // Each node registers the other. A round: both ask for lists at once, so
    // each fetches the other's list and is sent it (two lists each way; one
    // node's fetches of the same node run one after another, as they share
    // their cache file).
    p.b->Send("add-node 127.0.0.1 " + std::to_string(p.portA) + " ay");
    ASSERT_TRUE(p.b->WaitFor("node-added"));
    for (int round = 0; round < kRounds; ++round) {
        p.a->Send("lists 0");
        p.b->Send("lists 0");
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(p.a->WaitFor(
                "list-arrived", [&](auto& e) { return e["files"].toInt() == kFiles; }, 60000))
                << "round " << round << "\n"
                << p.a->Dump();
            ASSERT_TRUE(p.b->WaitFor(
                "list-arrived", [](auto& e) { return e["files"].toInt() == 1; }, 60000))
                << "round " << round << "\n"
                << p.b->Dump();
        }
    }
    p.ExpectIdleDescriptors();
}

TEST(DescriptorLimit, AFullTableCostsNoProcessorAndClearsWhenItsConnectionsClose) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own while it checks
    // (a pipe for every look at memory): in a process whose table is full it
    // reports faults that are not there. The plain and thread-checked builds
    // run this test.
    GTEST_SKIP() << "needs a process whose descriptors are all its own";
#endif
    TempFolder dir;
    const int port = FreePort();
    WriteNodeSettings(dir / "n", port, "full", 100000000);
    // Few descriptors, so that fewer silent connections than the node keeps
    // waiting (31) fill its table.
    NodeProcess node(dir / "n", true, "ulimit -n 24");
    ASSERT_TRUE(node.WaitFor("started", [](auto& e) { return e["listening"].toInt() == 1; }));
    const int idle = DescriptorsOf(node.Pid());

    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int i = 0; i < 30; ++i) {
        silent.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(silent.back()->ConnectLoopback(port));
    }
    ASSERT_TRUE(node.WaitFor("accept-paused")) << node.Dump();
    EXPECT_GE(DescriptorsOf(node.Pid()), 23);

    // While full, the node waits: over a short window it uses next to no
    // processor time (a node that kept trying would use all of it).
    const long before = CpuTicksOf(node.Pid());
    PumpEvents(2000);
    const long used = CpuTicksOf(node.Pid()) - before;
    std::printf("processor ticks while full: %ld of about 200 (2 s at 100 a second)\n", used);
    EXPECT_LE(used, 20);
    int said = 0;
    node.Seen("accept-paused", [&](auto&) { return ++said < 0; });
    EXPECT_EQ(said, 1) << "said once";

    // A size question waits in the queue; once the silent connections close,
    // it is taken and answered.
    RawPeer asker;
    ASSERT_TRUE(asker.ConnectLoopback(port));
    ASSERT_TRUE(WaitUntil([&] { return asker.connectError == 0; }));
    ASSERT_TRUE(asker.SendString("PRT_CTRL_SIZEQUE@4294967295@asker@1.02@0@100@"));
    PumpEvents(300);
    EXPECT_TRUE(asker.received.empty()) << "no descriptor for it yet";
    silent.clear();
    ASSERT_TRUE(WaitUntil([&] { return !asker.received.empty(); }, 10000)) << node.Dump();
    EXPECT_EQ(asker.received.rfind("PRT_CTRL_SIZEANS@", 0), 0u) << asker.received;
    EXPECT_TRUE(node.WaitFor("accept-resumed"));
    EXPECT_TRUE(node.Answers());
    EXPECT_LE(DescriptorsOf(node.Pid()), idle + kFew);
}
