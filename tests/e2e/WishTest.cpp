// Wishes between two nodes: every list that arrives is searched for them,
// a new file is told (and downloaded by a wish that downloads by itself)
// once, never twice, never one the excluded words rule out, one the output
// folder holds, or one seen before a restart; the refresh fetches the lists
// of the registered nodes on the node's clock.
#include "app/CNodeActions.h"
#include "store/FileUtil.h"
#include "support/ActionPeer.h"
#include "support/EventLoopWait.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a node heard: lists arrived and the wishes' new files.
struct Heard {
    explicit Heard(Peer& peer) : m_peer(peer) { Listen(); }
    ~Heard() { m_peer.actions->SetHostEvents({}); }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;
    // Again after a restart of the node.
    void Listen() {
        CNodeActions::HostEvents events;
        events.listArrived = [this](const std::string&, std::size_t) { ++lists; };
        events.wishFound = [this](const WishActions::Found& found) {
            files.push_back((*found.row)[0]);
            autoDownloads += found.autoDownload && found.outcome.Succeeded() ? 1 : 0;
        };
        m_peer.actions->SetHostEvents(std::move(events));
    }
    int lists = 0;
    int autoDownloads = 0;
    std::vector<std::string> files;

private:
    Peer& m_peer;
};

std::string OutputFile(Peer& peer, const std::string& name) {
    std::string folder = peer.node->theIniFileData.Client().GetFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

// `ms` of engine time passing second by second, the event loop running
// between the seconds as it would.
void Pass(TransferDriver& driver, std::uint32_t ms) {
    for (std::uint32_t done = 0; done < ms; done += 1000) {
        driver.Clock().Advance(1000);
        PumpEvents(1);
    }
}

std::string Describe(Peer& a) {
    std::string t;
    for (const NodeRow& r : a.actions->Views().Nodes(NodeList::Registered))
        t += " node err=" + std::to_string(static_cast<int>(r.error));
    for (const TransferRow& r : a.actions->Views().Transfers(TransferList::FetchedLists))
        t += " fetched " + std::to_string(static_cast<int>(r.state)) + "/" +
             std::to_string(static_cast<int>(r.error));
    for (const TransferRow& r : a.actions->Views().Transfers(TransferList::Downloads))
        t += " dl " + r.file + " " + std::to_string(static_cast<int>(r.state)) + "/" +
             std::to_string(static_cast<int>(r.error));
    return t;
}

std::size_t Downloads(Peer& peer) {
    return peer.actions->Views().Transfers(TransferList::Downloads).size();
}

} // namespace

TEST(Wish, TheRefreshFindsANewFileAndDownloadsItOnceButNeverAnExcludedOne) {
    TransferDriver driver;
    Peer a("nodeA");
    Peer b("nodeB");
    b.Share("old tune.bin", TestBytes(1000, 1));
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Wishes().Add("Song -LIVE", true).Succeeded());
    // The file there before is found too, the first time a list arrives.
    ASSERT_TRUE(a.actions->Wishes().Add("old", false).Succeeded());
    a.actions->Wishes().SetRefreshMinutes(10);
    Heard heard(a);
    // Added on B after the wish.
    WriteBytes(b.Dir() / "share/new song.bin", TestBytes(5000, 2));
    WriteBytes(b.Dir() / "share/song live.bin", TestBytes(5000, 3));
    b.actions->Shares().RebuildShare();

    // Nothing is fetched before the interval.
    Pass(driver, 9 * 60000);
    EXPECT_EQ(heard.lists, 0);
    Pass(driver, 60000);
    ASSERT_TRUE(driver.RunUntil([&] {
        return FileSizeOf(OutputFile(a, "new song.bin")) == 5000 && Downloads(a) == 1 &&
               a.actions->Views().Transfers(TransferList::Downloads)[0].Finished();
    })) << heard.lists
        << " lists" << Describe(a);
    EXPECT_EQ(ReadBytes(OutputFile(a, "new song.bin")), TestBytes(5000, 2));
    EXPECT_FALSE(PathExists(OutputFile(a, "song live.bin"))) << "ruled out by -live";
    EXPECT_EQ(heard.autoDownloads, 1);
    EXPECT_EQ(heard.files, (std::vector<std::string>{"new song.bin", "old tune.bin"}));

    // The next refresh brings the same files: nothing new, nothing fetched twice.
    const int lists = heard.lists;
    Pass(driver, 10 * 60000);
    ASSERT_TRUE(driver.RunUntil(
        [&] { return heard.lists > lists && !a.actions->Wishes().IsRefreshing(); }));
    EXPECT_EQ(heard.files.size(), 2u);
    EXPECT_EQ(heard.autoDownloads, 1);
    EXPECT_EQ(Downloads(a), 1u);

    // Restarted, with the finished file moved away: seen before, so not
    // fetched again.
    ASSERT_EQ(std::remove(OutputFile(a, "new song.bin").c_str()), 0);
    a.actions->SetHostEvents({});
    a.Shut();
    a.Boot();
    heard.Listen();
    EXPECT_EQ(a.actions->Wishes().Wishes().size(), 2u) << "Wish.txt kept them";
    EXPECT_EQ(a.actions->Wishes().RefreshMinutes(), 10);
    ASSERT_EQ(a.actions->Views().NodeCount(NodeList::Registered), 1u);
    const int before = heard.lists;
    Pass(driver, 10 * 60000);
    ASSERT_TRUE(driver.RunUntil(
        [&] { return heard.lists > before && !a.actions->Wishes().IsRefreshing(); }));
    EXPECT_EQ(heard.files.size(), 2u);
    EXPECT_EQ(Downloads(a), 0u);
}

TEST(Wish, AFetchByHandTellsNewFilesButNotOnesTheOutputFolderHolds) {
    TransferDriver driver;
    Peer a("nodeA");
    Peer b("nodeB");
    b.Share("report a.txt", "aaaa");
    b.Share("report b.txt", "bbbb");
    b.Share("notes.txt", "nnnn");
    // A holds report b.txt already.
    WriteBytes(OutputFile(a, "report b.txt"), "BBBB");
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Wishes().Add("report", false).Succeeded());
    Heard heard(a);
    for (int fetch = 0; fetch < 2; ++fetch) {
        const int before = heard.lists;
        ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
        ASSERT_TRUE(driver.RunUntil([&] { return heard.lists > before; })) << fetch;
        EXPECT_EQ(heard.files, std::vector<std::string>{"report a.txt"}) << fetch;
    }
    EXPECT_EQ(Downloads(a), 0u) << "a wish that does not download by itself only tells";
    ASSERT_EQ(a.actions->Wishes().FoundRows().size(), 1u);
    EXPECT_FALSE(a.actions->Wishes().FoundRows()[0].autoDownload);
}

TEST(Wish, WishesNeedWordsAndAreKeptInTheDataFolder) {
    Peer a("nodeA");
    WishActions& wishes = a.actions->Wishes();
    struct Case {
        const char* typed;
        OutcomeCode code;
    };
    const Case cases[] = {
        {"", OutcomeCode::NoWishWords},
        {"a", OutcomeCode::NoWishWords},
        {"-live", OutcomeCode::NoWishWords},
        {"$$$127.0.0.1", OutcomeCode::NoWishWords},
        {"song\x01", OutcomeCode::ControlCharacter},
        {"  Song  ", OutcomeCode::Done},
        {"song", OutcomeCode::Done}, // the same wish again: one wish
        {"movie -trailer", OutcomeCode::Done},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wishes.Add(c.typed, false).code, c.code) << c.typed;
    ASSERT_EQ(wishes.Wishes().size(), 2u);
    EXPECT_EQ(wishes.Wishes()[0].keyword, "song");
    EXPECT_TRUE(wishes.SetAutoDownload(1, true).Succeeded());
    EXPECT_EQ(wishes.SetAutoDownload(2, true).code, OutcomeCode::NoSuchEntry);
    EXPECT_EQ(ReadBytes(a.Dir() / "Wish.txt"), "\"song\",\"0\"\r\n\"movie -trailer\",\"1\"\r\n");
    // The refresh is off by default, and never more often than every 10 minutes.
    EXPECT_EQ(wishes.RefreshMinutes(), 0);
    wishes.SetRefreshMinutes(3);
    EXPECT_EQ(wishes.RefreshMinutes(), 10);
    wishes.SetRefreshMinutes(0);
    EXPECT_EQ(wishes.RefreshMinutes(), 0);
    EXPECT_TRUE(wishes.Remove(0).Succeeded());
    EXPECT_EQ(wishes.Remove(5).code, OutcomeCode::NoSuchEntry);
    a.Shut();
    a.Boot();
    ASSERT_EQ(a.actions->Wishes().Wishes().size(), 1u);
    EXPECT_EQ(a.actions->Wishes().Wishes()[0].keyword, "movie -trailer");
    EXPECT_TRUE(a.actions->Wishes().Wishes()[0].autoDownload);
}

TEST(Wish, RowsThatCouldLeaveTheirFolderOrCarryControlCharactersAreNeverOffered) {
    Peer a("nodeA");
    ASSERT_TRUE(a.actions->Wishes().Add("song", true).Succeeded());
    auto list = std::make_shared<CCSVServerFileList::Received>();
    const std::string names[] = {"../up song.bin", "sub/deep song.bin", "tab\tsong.bin",
                                 "line\nsong.bin", "good song.bin"};
    for (const std::string& name : names) {
        list->rows.push_back({name, "10", "/share/" + name, "0", "1", "peer", "127.0.0.1"});
        list->lowerNames += name;
        list->nameStarts.push_back(list->lowerNames.size());
    }
    a.actions->Wishes().ListArrived("127.0.0.1", list);
    ASSERT_EQ(a.actions->Wishes().FoundRows().size(), 1u);
    EXPECT_EQ((*a.actions->Wishes().FoundRows()[0].row)[0], "good song.bin");
    EXPECT_EQ(Downloads(a), 1u) << "only the good one was asked for";
    EXPECT_FALSE(PathExists(a.Dir() / "up song.bin"));
    // Its seen entry is kept as one row.
    const std::string seen = ReadBytes(a.Dir() / "WishSeen.txt");
    EXPECT_NE(seen.find("good song.bin"), std::string::npos);
    EXPECT_EQ(seen.find("tab"), std::string::npos);
}

TEST(Wish, TheRefreshAsksTheRegisteredNodesOneAtATime) {
    TransferDriver driver;
    Peer a("nodeA");
    Peer b("nodeB");
    Peer c("nodeC");
    b.Share("b song.bin", "bbbb");
    c.Share("c song.bin", "cccc");
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", c.Port(), "nodeC").Succeeded());
    ASSERT_TRUE(a.actions->Wishes().Add("song", false).Succeeded());
    a.actions->Wishes().SetRefreshMinutes(10);
    // How many lists were being fetched at once, at their most.
    std::size_t most = 0;
    auto fetching = [&] {
        std::size_t now = 0;
        for (const TransferRow& row : a.actions->Views().Transfers(TransferList::FetchedLists))
            now += row.Finished() ? 0U : 1U;
        most = std::max(most, now);
    };
    Heard heard(a);
    Pass(driver, 10 * 60000);
    ASSERT_TRUE(driver.RunUntil([&] {
        fetching();
        return heard.lists >= 2 && !a.actions->Wishes().IsRefreshing();
    })) << heard.lists
        << " lists" << Describe(a);
    EXPECT_EQ(most, 1u);
    std::vector<std::string> files = heard.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"b song.bin", "c song.bin"}));
}
