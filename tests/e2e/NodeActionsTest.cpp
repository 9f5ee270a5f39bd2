// Whole nodes driven only through the hub and the page actions, as a user
// would drive them: register, fetch lists, search, download, resume.
#include "app/CNodeActions.h"
#include "app/TransferText.h"
#include "console/ConsoleWords.h"
#include "net/CBaseReceiveSock.h"
#include "platform/CodePage.h"
#include "protocol/ErrorCodes.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/ActionPeer.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"
#include "support/TempFolder.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kBlock = 1000000;

// The text the user is shown for an outcome.
std::string Said(const ActionOutcome& outcome) {
    return console::OutcomeText(outcome);
}

CBaseReceiveSock* Download(CNode& node, std::size_t i) {
    return dynamic_cast<CBaseReceiveSock*>(node.theFileReceiveList.GetAt(i)->GetDataSock());
}

} // namespace

TEST(NodeActions, RegisterFetchSearchAndDownload) {
    Peer a("nodeA");
    Peer b("nodeB");
    const std::string bytes = TestBytes(2 * kBlock + 4321, 11);
    b.Share("Report 2026.PDF", bytes);
    a.Share("mine.txt", "mine");
    EXPECT_EQ(Said(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB")), "");
    EXPECT_EQ(Said(a.actions->Nodes().AddNode("127.0.0.1", 0, "x")),
              platform::Cp932("Port0なので追加できません"));
    EXPECT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());

    TransferDriver driver;
    const std::string keyword = CSearchActions::PrepareKeyword(platform::Cp932("　Report　"));
    EXPECT_EQ(keyword, "report");
    ASSERT_TRUE(driver.RunUntil([&] {
        return a.actions->Search().ShowMatches(keyword).size() == 1 &&
               b.actions->Search().ShowMatches("mine").size() == 1;
    })) << "both lists arrived";
    EXPECT_TRUE(a.actions->Search().ShowMatches("report -2026").empty()) << "an excluded word";
    EXPECT_EQ(a.actions->Search().ShowMatches("$$$127.0.0.1").size(), 1u);
    EXPECT_EQ(a.actions->Search().ShowMatches("r").size(), 1u) << "one letter matches everything";

    const CStringArrayData row = *a.actions->Search().ShowMatches(keyword)[0];
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                      CSearchActions::CacheChoice::Ask)),
              "");
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/Report 2026.pdf"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/Report 2026.pdf"), bytes);
    EXPECT_EQ(a.actions->Transfers().DownloadText(), "DL:   0 /   0K");
    EXPECT_EQ(a.actions->Settings().PortText(), "Port:" + std::to_string(a.Port()));
}

TEST(NodeActions, UpRequestFromAPortZeroNodeAndTwoLinesOnOneFile) {
    Peer a("nodeA");
    Peer b("nodeB", true);
    const std::string bytes = TestBytes(13 * kBlock + 99, 12);
    b.Share("big.bin", bytes);
    EXPECT_EQ(Said(b.actions->Nodes().AddNode("127.0.0.1", a.Port(), "nodeA")), "");
    EXPECT_TRUE(b.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(
        driver.RunUntil([&] { return a.actions->Search().ShowMatches("big").size() == 1; }));
    const CStringArrayData row = *a.actions->Search().ShowMatches("big")[0];
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                      CSearchActions::CacheChoice::Ask)),
              platform::Cp932("ポート0です。アップ依頼モードを利用してください"));
    EXPECT_EQ(Said(a.actions->Search().DownloadUpRequest(SearchRow::Parse(row),
                                                         CSearchActions::CacheChoice::Ask)),
              "");
    ASSERT_TRUE(
        driver.RunUntil([&] { return Download(*a.node, 0)->GetState() == kStateTransferring; }));
    // A second line on the same cache file.
    EXPECT_EQ(Said(a.actions->Search().DownloadUpRequest(SearchRow::Parse(row),
                                                         CSearchActions::CacheChoice::Resume)),
              "");
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/big.bin"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/big.bin"), bytes);
}

// B can no longer be reached (it stopped listening, as a node behind a
// router that forwards nothing), but its control connection to A is open: A's
// direct download fails with 1000 and goes on by itself as an up request over
// that connection. The row says which road was taken and why.
TEST(NodeActions, ADirectDownloadThatCannotConnectFallsBackToAnUpRequest) {
    Peer a("nodeA");
    Peer b("nodeB");
    const std::string bytes = TestBytes(2 * kBlock + 17, 21);
    b.Share("far.bin", bytes);
    EXPECT_EQ(Said(b.actions->Nodes().AddNode("127.0.0.1", a.Port(), "nodeA")), "");
    EXPECT_EQ(Said(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB")), "");
    EXPECT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(
        driver.RunUntil([&] { return a.actions->Search().ShowMatches("far").size() == 1; }));
    const CStringArrayData row = *a.actions->Search().ShowMatches("far")[0];
    EXPECT_TRUE(b.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(driver.RunUntil([&] {
        const CCtrlMsgSock* fromB = a.node->theCtrlUpList.FindByHost("127.0.0.1");
        return fromB && fromB->IsOpen();
    }));
    // A's own control connection to B goes, and B takes no connection any more.
    EXPECT_TRUE(a.actions->Nodes().DeleteNode(0).Succeeded());
    EXPECT_TRUE(b.actions->Nodes().SetListening(false).Succeeded());

    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                      CSearchActions::CacheChoice::Ask)),
              "");
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/far.bin"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/far.bin"), bytes);
    const CBaseSockOpe& ope = *a.node->theFileReceiveList.GetAt(0);
    EXPECT_EQ(ope.GetFallbackReason(), kErrConnect);
    // The uploader's companion connection follows, as in every up request.
    const TransferRow shown = a.actions->Views().Transfers(TransferList::Downloads).at(0);
    EXPECT_EQ(ConnectionMethodText(shown).rfind("Up (fallback) +Ctrl", 0), 0u)
        << ConnectionMethodText(shown);
    EXPECT_EQ(shown.fallbackReason, kErrConnect);
    EXPECT_EQ(shown.error, kErrNone);
    EXPECT_EQ(console::MessageText(shown), platform::Cp932("接続失敗: アップ依頼で再試行"));
}

// Without a control connection from the uploader there is no other road: the
// direct failure stays as it was.
TEST(NodeActions, AFailedDirectDownloadWithoutAControlConnectionStaysFailed) {
    Peer a("nodeA");
    const CStringArrayData row = RowOfAClosedPort();
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                      CSearchActions::CacheChoice::Ask)),
              "");
    TransferDriver driver;
    ASSERT_TRUE(driver.RunUntil([&] { return Download(*a.node, 0)->GetError() == kErrConnect; }));
    // Three seconds of engine time pass: the fall-back pass runs and finds no road.
    const std::uint32_t failedAt = driver.Clock().Now();
    ASSERT_TRUE(driver.RunUntil([&] { return driver.Clock().Now() - failedAt > 3000; }));
    const CBaseSockOpe& ope = *a.node->theFileReceiveList.GetAt(0);
    EXPECT_EQ(ope.GetFallbackReason(), 0);
    EXPECT_EQ(ConnectionMethodText(a.actions->Views().Transfers(TransferList::Downloads).at(0)),
              " +Ctrl");
    EXPECT_EQ(ope.GetDataSock()->GetErrorText(), GetErrorText(kErrConnect));
}

TEST(NodeActions, AnInterruptedDownloadResumesAfterBothNodesRestarted) {
    Peer a("nodeA");
    Peer b("nodeB", false, 10000000);
    const std::string bytes = TestBytes(6 * kBlock + 17, 13);
    b.Share("r.bin", bytes);
    EXPECT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    EXPECT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    {
        TransferDriver driver(10);
        ASSERT_TRUE(
            driver.RunUntil([&] { return a.actions->Search().ShowMatches("r.bin").size() == 1; }));
        EXPECT_EQ(Said(a.actions->Search().DownloadDirect(
                      SearchRow::Parse(*a.actions->Search().ShowMatches("r.bin")[0]),
                      CSearchActions::CacheChoice::Ask)),
                  "");
        ASSERT_TRUE(driver.RunUntil(
            [&] { return Download(*a.node, 0)->GetItemInfo().GetPosition() > 2 * kBlock; }));
        EXPECT_TRUE(b.actions->Transfers()
                        .Disconnect(TransferList::Uploads, 0)
                        .Succeeded()); // the uploader's user ends it
        ASSERT_TRUE(driver.RunUntil(
            [&] { return Download(*a.node, 0)->GetError() == kErrPeerDisconnect; }));
        EXPECT_EQ(Download(*a.node, 0)->GetErrorText(), platform::Cp932("相手が切断しました"));
    }
    a.Shut();
    b.Shut();
    EXPECT_TRUE(PathExists(a.Dir() / "HostList.txt"));
    b.Boot();
    a.Boot();
    ASSERT_EQ(a.node->theCtrlDownList.GetSize(), 1u) << "the registered node came back";
    EXPECT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(
        driver.RunUntil([&] { return a.actions->Search().ShowMatches("r.bin").size() == 1; }));
    const CStringArrayData row = *a.actions->Search().ShowMatches("r.bin")[0];
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                      CSearchActions::CacheChoice::Ask)),
              platform::Cp932("r.bin\nレジュームしますか?"))
        << "the unfinished file is found and the user is asked";
    ASSERT_EQ(a.actions->Search().ResumeCandidates(row[1]).size(), 1u);
    EXPECT_GE(a.actions->Search().ResumeCandidates(row[1])[0].done, 2 * kBlock);
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(row),
                                                      CSearchActions::CacheChoice::Resume)),
              "");
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/r.bin"); }));
    EXPECT_EQ(ReadBytes(a.Dir() / "Output/r.bin"), bytes);
}

TEST(NodeActions, RefusalsAreShownWithTheirTexts) {
    Peer a("nodeA");
    Peer b("nodeB");
    b.Share("ok.txt", "ok");
    WriteBytes(b.Dir() / "secret.txt", "secret");
    EXPECT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
    EXPECT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    TransferDriver driver;
    ASSERT_TRUE(driver.RunUntil([&] { return a.actions->Search().ShowMatches("ok").size() == 1; }));
    CStringArrayData outside = *a.actions->Search().ShowMatches("ok")[0];
    outside[0] = "secret.txt";
    outside[2] = b.Dir() / "secret.txt";
    CStringArrayData missing = *a.actions->Search().ShowMatches("ok")[0];
    missing[0] = "gone.txt";
    missing[2] = b.Dir() / "share/gone.txt";
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(outside),
                                                      CSearchActions::CacheChoice::New)),
              "");
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(missing),
                                                      CSearchActions::CacheChoice::New)),
              "");
    ASSERT_TRUE(driver.RunUntil(
        [&] { return Download(*a.node, 0)->GetError() && Download(*a.node, 1)->GetError(); }));
    // The uploader's codes arrive as the peer's error.
    EXPECT_EQ(Download(*a.node, 0)->GetError(), kErrPeer);
    EXPECT_EQ(Download(*a.node, 0)->GetErrorText(),
              platform::Cp932("相手側のエラーで回線が切断されました"));
    EXPECT_EQ(b.node->theFileSendList.GetAt(0)->GetDataSock()->GetErrorText(),
              platform::Cp932("不正アクセスエラー"));
    EXPECT_EQ(b.node->theFileSendList.GetAt(1)->GetDataSock()->GetErrorText(),
              platform::Cp932("ファイルが開きません"));
    EXPECT_FALSE(PathExists(a.Dir() / "Output/secret.txt"));

    // A name that would leave the cache is refused before anything starts.
    CStringArrayData hostile = *a.actions->Search().ShowMatches("ok")[0];
    hostile[0] = "..";
    EXPECT_EQ(Said(a.actions->Search().DownloadDirect(SearchRow::Parse(hostile),
                                                      CSearchActions::CacheChoice::New)),
              platform::Cp932("不正なファイル名なのでダウンロードできません"));

    // An up request needs a control connection to the host.
    CStringArrayData elsewhere = *a.actions->Search().ShowMatches("ok")[0];
    elsewhere[6] = "10.9.9.9";
    EXPECT_EQ(Said(a.actions->Search().DownloadUpRequest(SearchRow::Parse(elsewhere),
                                                         CSearchActions::CacheChoice::New)),
              platform::Cp932("制御モードで接続されていません"));
}

TEST(NodeActions, SettingsChangesAndTheListenToggle) {
    Peer a("nodeA");
    CSettingsActions::Values s = a.actions->Settings().CurrentSettings();
    EXPECT_EQ(s.nickname, "nodeA");
    s.port0 = 1;
    EXPECT_EQ(Said(a.actions->Settings().ApplySettings(s)),
              platform::Cp932("ポート番号が変更されたので、再起動が必要です"));
    s = a.actions->Settings().CurrentSettings();
    s.downloadLines = 1;
    EXPECT_EQ(Said(a.actions->Settings().ApplySettings(s)), "");
    EXPECT_EQ(a.node->theFileReceiveList.GetLineLimit(), 1)
        << "the line limits follow the settings";
    EXPECT_TRUE(a.actions->Nodes().IsListening());
    a.Shut();
    EXPECT_EQ(CIniCreate(a.Dir() / "Setting.ini").GetInt("SET_SERVER", "INTICNT", -1), 1)
        << "listening at the last stop";
}
