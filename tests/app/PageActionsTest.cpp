// The page actions subject by subject, on one node in this process: what
// each refuses, what it writes to the data folder, and the search row read
// once where it is picked.
#include "app/CNodeActions.h"
#include "app/SearchRow.h"
#include "manage/CEngineHub.h"
#include "net/CConnectIPData.h"
#include "platform/Clock.h"
#include "protocol/ErrorCodes.h"
#include "support/EventLoopWait.h"
#include "support/FakeGateways.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"
#include "support/NodeProcess.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The node is declared before the actions, so it is built first and the actions bind to a node
// that already exists.
struct Fixture {
    TestNode node;
    CNodeActions actions{*node};
};

} // namespace

TEST(SearchRow, FieldsAreReadOnceAndAShortRowIsIncomplete) {
    struct Case {
        CStringArrayData fields;
        bool complete;
        std::string name;
        std::string sizeText;
        int port;
        std::string controlHost;
    };
    const Case cases[] = {
        {{"a.bin", "1234", "d", "10.0.0.1", "6000", "x", "10.0.0.9"},
         true,
         "a.bin",
         "1234",
         6000,
         "10.0.0.9"},
        {{"a.bin", "1234", "d", "10.0.0.1", "0", "x", "h"}, true, "a.bin", "1234", 0, "h"},
        {{"a.bin", "1234", "d", "10.0.0.1", "junk", "x", "h", "extra"},
         true,
         "a.bin",
         "1234",
         0,
         "h"},
        {{"a.bin", "1234", "d", "10.0.0.1", "6000", "x"}, false, "a.bin", "1234", 6000, ""},
        {{"a.bin"}, false, "a.bin", "", 0, ""},
        {{}, false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        // Field 0 is the name, 1 the size text, 4 the port and 6 the control host; a port that is
        // not a number reads as 0, extra fields are kept, and fewer than seven fields leave the
        // row incomplete while the fields present are still read.
        const SearchRow row = SearchRow::Parse(c.fields);
        SCOPED_TRACE(c.fields.size());
        EXPECT_EQ(row.fields, c.fields) << "sent back as it came";
        EXPECT_EQ(row.complete, c.complete);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.sizeText, c.sizeText);
        EXPECT_EQ(row.port, c.port);
        EXPECT_EQ(row.controlHost, c.controlHost);
    }
}

TEST(SearchActions, RowsThatCannotGoAreRefusedBeforeAnyQuestion) {
    Fixture f;
    CSearchActions& search = f.actions.Search();
    const SearchRow shortRow = SearchRow::Parse({"a.bin", "10"});
    const SearchRow portZero = SearchRow::Parse({"a.bin", "10", "d", "h", "0", "x", "h"});
    const SearchRow noControl = SearchRow::Parse({"a.bin", "10", "d", "h", "6000", "x", "h"});
    // A short row is refused outright; port 0 blocks a direct download; a direct check passes with
    // a port, but an up-request needs a control connection that this node does not have.
    EXPECT_EQ(search.CheckDirect(shortRow).code, OutcomeCode::NoSuchEntry);
    EXPECT_EQ(search.CheckUpRequest(shortRow).code, OutcomeCode::NoSuchEntry);
    EXPECT_EQ(search.CheckDirect(portZero).code, OutcomeCode::PeerPortZero);
    EXPECT_EQ(search.CheckDirect(noControl).code, OutcomeCode::Done);
    EXPECT_EQ(search.CheckUpRequest(noControl).code, OutcomeCode::NoControlConnection);
    // The downloads themselves give the same refusals as their checks, before anything is asked of
    // a peer.
    EXPECT_EQ(search.DownloadDirect(portZero, CSearchActions::CacheChoice::Ask).code,
              OutcomeCode::PeerPortZero);
    EXPECT_EQ(search.DownloadUpRequestInto(noControl, "x").code, OutcomeCode::NoControlConnection);
    EXPECT_EQ(f.node->theFileReceiveList.GetSize(), 0u) << "nothing was registered";
}

TEST(SearchActions, KeywordsAreWrittenWhenTheyChangeAndReadBack) {
    Fixture f;
    CSearchActions& search = f.actions.Search();
    // Surrounding spaces are trimmed and the letters lower-cased.
    EXPECT_EQ(CSearchActions::PrepareKeyword("  Report  "), "report");
    ASSERT_TRUE(search.AddKeyword("one").Succeeded());
    ASSERT_TRUE(search.AddKeyword("two").Succeeded());
    // With two keywords, index 5 is past the end.
    EXPECT_EQ(search.RemoveKeyword(5).code, OutcomeCode::NoSuchEntry);
    ASSERT_TRUE(search.RemoveKeyword(0).Succeeded());
    // Reloading from the file shows that the removal was written, leaving only the second keyword.
    search.LoadKeywords();
    EXPECT_EQ(search.Keywords(), std::vector<std::string>{"two"});
}

TEST(NodeListActions, NodesAreKeptInTheirFileAndBadIndicesChangeNothing) {
    Fixture f;
    CNodeListActions& nodes = f.actions.Nodes();
    // Port 0 is refused before the node is stored.
    EXPECT_EQ(nodes.AddNode("10.0.0.1", 0, "zero").code, OutcomeCode::NodePortZero);
    ASSERT_TRUE(nodes.AddNode("10.0.0.1", 6000, "one").Succeeded());
    // With one registered node, index 1 is past the end; with no connected nodes, even index 0 is
    // out of range for RegisterConnected.
    const std::vector<std::function<ActionOutcome()>> outOfRange = {
        [&] { return nodes.DeleteNode(1); },
        [&] { return nodes.EditNode(1, "", 0, ""); },
        [&] { return nodes.RegisterConnected(0); },
        [&] { return f.actions.Lists().RequestLists(NodeList::Registered, 1); },
    };
    for (const auto& call : outOfRange)
        EXPECT_EQ(call().code, OutcomeCode::NoSuchEntry);
    // The bad indices left the one registered node in place.
    EXPECT_EQ(f.node->theCtrlDownList.GetSize(), 1u);
    EXPECT_TRUE(std::filesystem::exists(f.node.Dir() / "HostList.txt"));
    EXPECT_EQ(f.actions.Lists().BrowseKeyword(0), "") << "no fetched list";
    EXPECT_FALSE(nodes.IsListening());
}

// A connected node that falls silent without closing, as one whose cable was
// pulled: its pings and this node's go on, yet nothing comes back. After
// more than 120000 ms of silence the keep-alive ends the control
// connection, and the connected nodes show it closed with 1014.
TEST(NodeListActions, AConnectedNodeThatFallsSilentShowsClosedWith1014) {
    // The manual clock is created before the node, and the passes below move it by hand.
    platform::ManualClock clock;
    Fixture f;
    const int port = f.node.Listen();
    RawPeer peer;
    ASSERT_TRUE(peer.ConnectLoopback(port));
    ASSERT_TRUE(WaitUntil([&] { return peer.connectError == 0; }));
    // The handshake line; the node's answer makes the peer a connected node with no error.
    ASSERT_TRUE(peer.SendString("PRT_CTRL_SIZEQUE@4294967295@quiet@1.02@-1@0@"));
    ASSERT_TRUE(WaitUntil([&] { return peer.received.find("PRT_CTRL_SIZEANS@") == 0; }));
    peer.received.clear();
    const auto connected = [&] { return f.actions.Views().Nodes(NodeList::Connected); };
    ASSERT_EQ(connected().size(), 1u);
    EXPECT_TRUE(connected()[0].open);
    EXPECT_EQ(connected()[0].error, kErrNone);

    // The hub's thirty-second timer started with the clock where the answer
    // went out: its fourth run sees exactly 120000 ms and pings.
    clock.Advance(120000);
    // At exactly 120000 ms the silence is not yet more than the limit, so the node pings and keeps
    // the connection open.
    ASSERT_TRUE(WaitUntil([&] { return peer.received.find("PRT_CTRL_PING@") == 0; }));
    EXPECT_TRUE(connected()[0].open);
    peer.received.clear();

    // The next run, 30000 ms later, sees 150000 ms of silence, past the limit, and ends the
    // connection with 1014.
    clock.Advance(30000);
    ASSERT_EQ(connected().size(), 1u);
    EXPECT_FALSE(connected()[0].open);
    EXPECT_EQ(connected()[0].error, kErrSilent);
    ASSERT_TRUE(WaitUntil([&] { return peer.closedByPeer; }));
    // After the ping was cleared, the only thing the peer receives is the error line carrying this
    // node's name, then the close.
    EXPECT_EQ(peer.received, "PRT_ERROR@1014@nodeA@");
}

TEST(TransferActions, CommandsOnRowsThatAreNotThereAreRefused) {
    Fixture f;
    CTransferActions& transfers = f.actions.Transfers();
    const std::vector<std::function<ActionOutcome()>> calls = {
        [&] { return transfers.Disconnect(TransferList::Downloads, 0); },
        [&] { return transfers.ConnectDownload(0); },
        [&] { return transfers.RebuildDown(0); },
        [&] { return transfers.RebuildUp(0); },
        [&] { return transfers.StartUpload(0); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(call().code, OutcomeCode::NoSuchEntry);
    // With no transfers, both totals read zero in their fixed-width text.
    EXPECT_EQ(transfers.DownloadText(), "DL:   0 /   0K");
    EXPECT_EQ(transfers.UploadText(), "UL:   0 /   0K");
}

TEST(SettingsActions, ValuesRoundTripAndAPortChangeAsksForARestart) {
    Fixture f;
    CSettingsActions& settings = f.actions.Settings();
    CSettingsActions::Values v = settings.CurrentSettings();
    v.nickname = "renamed";
    v.uploadLines = 3;
    EXPECT_EQ(settings.ApplySettings(v).code, OutcomeCode::Done);
    EXPECT_EQ(settings.CurrentSettings().nickname, "renamed");
    EXPECT_EQ(settings.CurrentSettings().uploadLines, 3);
    // A port change cannot take effect while running: it is stored and shown in the port text, and
    // a restart is asked for.
    v.port += 1;
    EXPECT_EQ(settings.ApplySettings(v).code, OutcomeCode::RestartNeeded);
    EXPECT_EQ(settings.PortText(), "Port:" + std::to_string(v.port));
}

TEST(ShareActions, FoldersAreAddedCountedAndRemoved) {
    Fixture f;
    CShareActions& shares = f.actions.Shares();
    const std::string one = f.node.Dir() / "one";
    const std::string two = f.node.Dir() / "two";
    std::filesystem::create_directories(one);
    std::filesystem::create_directories(two);
    WriteBytes(one + "/a.txt", "a");
    WriteBytes(one + "/b.txt", "b");
    // Each add returns the file counts of all shared folders: two files in the first, none in the
    // second.
    EXPECT_EQ(shares.AddShareFolder(one), std::vector<int>{2});
    EXPECT_EQ(shares.AddShareFolder(two), (std::vector<int>{2, 0}));
    EXPECT_EQ(shares.SharedFolders().size(), 2u);
    // Index 0 given twice and the unknown 7 end in only folder 0 being removed; the returned list
    // names it once, and the one folder left has a count of 0.
    EXPECT_EQ(shares.RemoveShareFolders({0, 0, 7}), std::vector<int>{0}) << "repeats and junk";
    EXPECT_EQ(shares.ShareCounts(), std::vector<int>{0});
    EXPECT_EQ(shares.ShareCountedFolders().size(), 1u);
}

// Listening has the home gateway forward the port; a port-0 node and a node
// that stopped listening have nothing forwarded. Where the gateway gives
// another outside port, the status bar's port text shows it.
TEST(SettingsActions, ListeningHasThePortForwardedAndThePortTextShowsAnotherOutsidePort) {
    FakeUpnpGateway gateway;
    TempFolder dir;
    const int port = FreePort();
    // The fake treats the listening port as taken outside, so the gateway hands out another
    // outside port, 40001.
    gateway.Set([port](auto& b) { b.takenPorts = {port}; });
    WriteBytes(dir / "Setting.ini", "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(port) + "\r\n");
    CNodeServices services = TestServices();
    services.gateway = reach::GatewayPlace::Parse("upnp:" + gateway.Url());
    CNode node(dir.Path(), std::move(services));
    CNodeActions actions(node);
    ASSERT_EQ(actions.Start(true).code, OutcomeCode::Done);
    auto phase = [&] { return actions.Settings().PortMapping().phase; };
    ASSERT_TRUE(WaitUntil([&] { return phase() == reach::MappingPhase::Mapped; }, 20000));
    // The port text shows the inside port, an arrow, and the outside port it was given.
    EXPECT_EQ(actions.Settings().PortText(),
              "Port:" + std::to_string(port) + " \x81\xa8 40001"); // the arrow in CP932
    EXPECT_EQ(gateway.Mappings().at(40001).internalPort, port);

    CSettingsActions::Values v = actions.Settings().CurrentSettings();
    // Port0 set to 1 removes the mapping and empties the gateway's table; setting it back to 0
    // maps the port again.
    v.port0 = 1;
    (void)actions.Settings().ApplySettings(v);
    ASSERT_TRUE(WaitUntil([&] { return phase() == reach::MappingPhase::Off; }, 20000));
    EXPECT_TRUE(gateway.Mappings().empty());
    v.port0 = 0;
    (void)actions.Settings().ApplySettings(v);
    ASSERT_TRUE(WaitUntil([&] { return phase() == reach::MappingPhase::Mapped; }, 20000));

    // Stopping listening removes the mapping as well, and the port text drops the outside port.
    ASSERT_EQ(actions.Nodes().SetListening(false).code, OutcomeCode::Done);
    ASSERT_TRUE(WaitUntil([&] { return phase() == reach::MappingPhase::Off; }, 20000));
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_EQ(actions.Settings().PortText(), "Port:" + std::to_string(port));
    actions.Stop();
}

// A control character (NUL to 0x1F, DEL) in any text a user gives is refused
// by the action and never reaches a file: a NUL would cut what HostList.txt
// keeps, a line end would split its line.
TEST(PageActions, TextsWithControlCharactersAreRefusedAndNeverStored) {
    Fixture f;
    ASSERT_TRUE(f.actions.Nodes().AddNode("10.0.0.1", 6000, "kept").Succeeded());
    const auto hostList = [&] { return ReadBytes(f.node.Dir() / "HostList.txt"); };
    const std::string nodesBefore = hostList();
    const std::string nicknameBefore = f.actions.Settings().CurrentSettings().nickname;
    // The NUL case needs the length form of the string, or the text would end at the NUL.
    const std::string bad[] = {
        std::string("nick\0rest", 9), "line\nend", "cr\rhere", "tab\there", "esc\x1b", "del\x7f",
        std::string(1, '\x01')};
    for (const std::string& text : bad) {
        const std::vector<std::function<ActionOutcome()>> calls = {
            [&] { return f.actions.Nodes().AddNode("10.0.0.2", 6000, text); },
            [&] { return f.actions.Nodes().AddNode(text, 6000, "nick"); },
            [&] { return f.actions.Nodes().EditNode(0, "10.0.0.1", 6000, text); },
            [&] { return f.actions.Search().AddKeyword(text); },
            [&] {
                CSettingsActions::Values values = f.actions.Settings().CurrentSettings();
                values.nickname = text;
                return f.actions.Settings().ApplySettings(values);
            },
            [&] { return CShareActions::CheckFolder("/tmp/" + text); },
        };
        for (const auto& call : calls)
            EXPECT_EQ(call().code, OutcomeCode::ControlCharacter) << testing::PrintToString(text);
        // AppendShareFolder returns nothing to check; the empty shared-folder list below shows it
        // stored none of these.
        f.actions.Shares().AppendShareFolder("/tmp/" + text);
    }
    EXPECT_EQ(hostList(), nodesBefore);
    EXPECT_EQ(f.node->theCtrlDownList.GetSize(), 1u);
    EXPECT_TRUE(f.actions.Search().Keywords().empty());
    EXPECT_EQ(f.actions.Settings().CurrentSettings().nickname, nicknameBefore);
    EXPECT_TRUE(f.actions.Shares().SharedFolders().empty());
    // Ordinary texts, Japanese ones in CP932 included, go through.
    EXPECT_TRUE(
        f.actions.Nodes().AddNode("10.0.0.3", 6000, "\x83\x65\x83\x58\x83\x67").Succeeded());
}

// The front ends refresh after each of the engine's once-a-second passes, on
// the node's clock: a watch runs once per pass until it ends, and one watch
// ending another (or itself) while they run harms neither.
TEST(PageActions, WatchesOfTheViewsRunAfterEachPassUntilTheyEnd) {
    platform::ManualClock clock;
    Fixture f;
    f.node->Hub().Start();
    int first = 0;
    int second = 0;
    int secondWatch = 0;
    // The first watch ends the second one during its own second call.
    const int firstWatch = f.actions.WatchViews([&] {
        if (++first == 2)
            f.actions.UnwatchViews(secondWatch);
    });
    secondWatch = f.actions.WatchViews([&] { ++second; });
    for (int pass = 0; pass < 3; ++pass)
        clock.Advance(CEngineHub::kTick1Ms);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1) << "the second pass ended it before its turn";
    f.actions.UnwatchViews(firstWatch);
    // After its own unwatch, further passes no longer call the first watch.
    clock.Advance(CEngineHub::kTick1Ms);
    EXPECT_EQ(first, 3);
    int self = 0;
    // A watch that ends itself during its own call; the two passes after it must run without harm.
    self = f.actions.WatchViews([&] { f.actions.UnwatchViews(self); });
    clock.Advance(CEngineHub::kTick1Ms);
    clock.Advance(CEngineHub::kTick1Ms);
}
