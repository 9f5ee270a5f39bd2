// The transfer and list-transfer pages between two nodes in this process:
// a download as the pages show it from registration to the finished file,
// the commands of both pages, the status texts and the browse command.
#include "app/CNodeActions.h"
#include "net/CBaseReceiveSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "pages/CTabDlgFileDown.h"
#include "pages/CTabDlgFileUp.h"
#include "pages/CTabDlgNodeDown.h"
#include "pages/CTabDlgNodeUp.h"
#include "pages/CTabDlgSearch.h"
#include "pages/CTabDlgSearchChild.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"
#include "support/TransferDriver.h"
#include "ui/CListFilterEdit.h"
#include "ui/MessageSeam.h"
#include "ui/UrlOpener.h"
#include "window/CTovrelViewClient.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Transfer sizes are written as multiples of this. For example, 3 * kBlock + 123 is 3000123 bytes,
// which takes about 3 s on a 1000000 B/s upload line.
constexpr std::int64_t kBlock = 1000000;

// Reads the display text through the list's model, so the tests compare what the view would show
// rather than the engine's own records.
QString Cell(const CListCtrlBase& list, int row, int column) {
    return list.Model()->data(list.Model()->index(row, column)).toString();
}

// Returns the palette's text colour when the model gives no ForegroundRole for the cell. An
// uncoloured cell therefore compares as the normal text colour, not as an invalid QColor.
QColor TextColor(const CListCtrlBase& list, int row, int column) {
    const QVariant v = list.Model()->data(list.Model()->index(row, column), Qt::ForegroundRole);
    return v.isValid() ? v.value<QColor>() : list.palette().color(QPalette::Text);
}

// The page is created with the host as its parent, so the host widget deletes it when the struct
// goes away. CreateModeless runs before the geometry is set, and every page gets the same 900 by
// 300 area.
template <class Page> struct HostedPage {
    explicit HostedPage(CNodeActions& actions) : page(new Page(actions, &host)) {
        page->CreateModeless(&host);
        host.resize(900, 300);
        page->setGeometry(0, 0, 900, 300);
        host.show();
    }
    QWidget host;
    Page* page;
};

// Message boxes answered with OK; their texts kept.
struct Messages {
    // The answerer lambda captures this and records each box's text instead of showing it. Every
    // box is answered OK, so a command that asks the user goes on as if confirmed.
    Messages() {
        ui::SetMessageAnswerer([this](const ui::MessageRequest& r) {
            texts.push_back(r.text);
            return QMessageBox::Ok;
        });
    }
    // Clearing the answerer here stops later message boxes from calling the lambda after the texts
    // vector has been destroyed.
    ~Messages() { ui::SetMessageAnswerer({}); }
    std::vector<QString> texts;
};

// Node A downloads from node B, which it registered under a name of its own
// (so A's connections to B wait for A's name lookups while the test holds
// them). B shares one file of `size` bytes at `uploadSpeed`.
struct TwoNodes {
    // The order matters. Line speeds are set before the nodes listen, and the shared file is
    // written before ShareFolder scans it. The name mapping is added before AddNode, which
    // registers B under that name. RequestLists only starts the fetch, and FetchLists drives it to
    // the end.
    explicit TwoNodes(std::int64_t size = 3 * kBlock + 123, int uploadSpeed = 100000000)
        : bytes(TestBytes(static_cast<std::size_t>(size), 7)) {
        // A's receive line is far faster than any upload speed used here, so B's upload speed
        // alone sets how long a transfer takes.
        a->theIniFileData.Client().SetLineSpeed(100000000);
        b->theIniFileData.Server().SetLineSpeed(uploadSpeed);
        EXPECT_GT(a.Listen(), 0);
        portB = b.Listen();
        EXPECT_GT(portB, 0);
        MakeDirs(b.Dir() / "share");
        WriteBytes(b.Dir() / "share/report.bin", bytes);
        ShareFolder(*b, b.Dir() / "share");
        // Without this mapping A could not reach B, because B is registered only under this name.
        // Tests that hold the resolver use this lookup to keep A's connection waiting.
        a.Resolver().Add("nodeb.test", "127.0.0.1");
        EXPECT_TRUE(actionsA.Nodes().AddNode("nodeb.test", portB, "nodeB").Succeeded());
        EXPECT_TRUE(actionsA.Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    }
    // Succeeds once a search over A's fetched lists finds exactly one match for the shared file's
    // name, which shows that B's list has arrived.
    bool FetchLists() {
        return driver.RunUntil([&] { return actionsA.Search().ShowMatches("report").size() == 1; });
    }
    // Dereferences the first match without checking, so it is only valid after FetchLists has
    // succeeded.
    CStringArrayData Row() { return *actionsA.Search().ShowMatches("report")[0]; }
    // The size record of A's first download (an empty one when there is none).
    CItemSockInfo Info() {
        // Looks only at the first operation in A's receive list. If there is no operation, or it
        // has no data socket, a default CItemSockInfo is returned.
        CBaseSockOpeList& list = a->theFileReceiveList;
        CBaseSock* data = list.GetSize() ? list.GetAt(0)->GetDataSock() : nullptr;
        return data ? data->GetItemInfo() : CItemSockInfo();
    }

    // Members are initialised in declaration order, so both nodes exist before the two
    // CNodeActions that are built from them. The bytes member is filled in the constructor's
    // initialiser list.
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    CNodeActions actionsA{*a};
    CNodeActions actionsB{*b};
    TransferDriver driver;
    std::string bytes;
    int portB = 0;
};

} // namespace

TEST(TransferPages, TheirButtonsTextsAndListsAsTheyStart) {
    // The manual clock moves only when Advance is called. That is why every status text is still
    // empty until the Advance(1000) below.
    platform::ManualClock clock;
    TestNode node{"me"};
    CNodeActions actions(*node);
    HostedPage<CTabDlgFileDown> down(actions);
    HostedPage<CTabDlgFileUp> up(actions);
    HostedPage<CTabDlgNodeDown> nodeDown(actions);
    HostedPage<CTabDlgNodeUp> nodeUp(actions);
    // Waits until the host is on screen before any visibility or geometry is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&down.host));
    // Holds one row of expectations per page: the engine list it must be bound to, its status text
    // after the first tick, and whether its list has a context menu.
    struct Expected {
        CTabBaseDialog* page;
        CUIListCtrlFileProg* list;
        const char* name;
        TransferList engine;
        const char* status;
        bool menu;
    };
    // The list-upload page is the only one of the four that has no context menu.
    const Expected pages[] = {
        {down.page, &down.page->List(), "LIST_RECEIVE_FILEDOWN", TransferList::Downloads,
         "DL:   0 /   0K", true},
        {up.page, &up.page->List(), "LIST_SEND_FILEUP", TransferList::Uploads, "UL:   0 /   0K",
         true},
        {nodeDown.page, &nodeDown.page->List(), "LIST_RECEIVE_NODEDOWN", TransferList::FetchedLists,
         "ノード数: 0", true},
        {nodeUp.page, &nodeUp.page->List(), "LIST_SEND_NODEUP", TransferList::PushedLists,
         "ノード数: 0", false},
    };
    // For each page, control 1004 must be the list itself, and only button 1023 of the three
    // buttons may be visible.
    for (const Expected& e : pages) {
        EXPECT_EQ(e.list->GetListName(), e.name);
        EXPECT_EQ(e.list->BoundList(), e.engine);
        EXPECT_EQ(e.page->Control(1004), e.list);
        EXPECT_EQ(e.page->Button(1023)->text(), QStringLiteral("消去")) << e.name;
        EXPECT_TRUE(e.page->Button(1023)->isVisible());
        EXPECT_FALSE(e.page->Button(1024)->isVisible());
        EXPECT_FALSE(e.page->Button(1025)->isVisible());
        // The quick filter field below the buttons, the list below it.
        ASSERT_NE(e.page->QuickFilter(), nullptr);
        const QRect field = e.page->QuickFilter()->geometry();
        EXPECT_EQ(field.top(), 29);
        // QRect::bottom() is top plus height minus one, so bottom() + 2 leaves a one-pixel row
        // between the filter field and the list. For example, a 20-pixel field at 29 ends at 48,
        // and the list then starts at 50.
        EXPECT_EQ(e.list->geometry(), e.page->rect().adjusted(0, field.bottom() + 2, 0, 0));
        EXPECT_EQ(e.list->ContextMenu() != nullptr, e.menu) << e.name;
        EXPECT_EQ(e.page->StatusText(), "") << "nothing before the first tick";
    }
    // The first advance is what makes each page write its status, showing zero transfers or zero
    // nodes.
    clock.Advance(1000);
    for (const Expected& e : pages)
        EXPECT_EQ(e.page->StatusText(), QString::fromUtf8(e.status)) << e.name;

    // Only the download page's menu is checked in full. Comparing the action count first makes any
    // extra or missing action fail the test, not just a wrong text.
    const std::pair<CTabDlgFileDown*, std::vector<std::pair<int, const char*>>> menus[] = {
        {down.page,
         {{32773, "切断する"},
          {32777, "接続する"},
          {32775, "再接続(ダウンモード)"},
          {32783, "再接続(アップモード・ポート0向け)"}}}};
    for (const auto& [page, items] : menus) {
        ASSERT_EQ(page->Menu().actions().size(), static_cast<int>(items.size()));
        for (const auto& [id, text] : items)
            EXPECT_EQ(page->MenuAction(id)->text(), QString::fromUtf8(text));
    }
    // The other menus are checked item by item only, so their action counts are not asserted.
    EXPECT_EQ(up.page->MenuAction(32773)->text(), QStringLiteral("切断する"));
    EXPECT_EQ(up.page->MenuAction(32774)->text(), QStringLiteral("転送開始"));
    EXPECT_EQ(nodeDown.page->MenuAction(32781)->text(), QStringLiteral("共有ファイル参照"));
}

TEST(TransferPages, ADownloadShowsEachStateUntilItIsComplete) {
    // A line of 1000000 B/s: the download is transferring for about 3 s, long
    // enough for the page's refresh to show it (a line ends as soon as its
    // file is whole).
    TwoNodes n(3 * kBlock + 123, 1000000);
    // The download row must come from A's fetched copy of B's list, so the lists are fetched
    // before the pages are hosted.
    ASSERT_TRUE(n.FetchLists());
    HostedPage<CTabDlgFileDown> down(n.actionsA);
    HostedPage<CTabDlgFileUp> up(n.actionsB);
    CUIListCtrlFileProg& downloads = down.page->List();
    CUIListCtrlFileProg& uploads = up.page->List();
    // No free upload line: the download waits in line until B's user starts it.
    n.b->theFileSendList.SetLineLimit(0);
    // Holding A's name lookups keeps the download in its connecting state long enough for the page
    // to show it.
    n.a.Resolver().Hold(true);

    ASSERT_TRUE(n.actionsA.Search()
                    .DownloadDirect(SearchRow::Parse(n.Row()), CSearchActions::CacheChoice::New)
                    .Succeeded());
    // No tick has run yet, so the rows are refreshed by hand to show the newly registered
    // download.
    downloads.RefreshRows();
    ASSERT_EQ(downloads.GetItemCount(), 1);
    EXPECT_EQ(Cell(downloads, 0, 0), "report.bin");
    EXPECT_EQ(Cell(downloads, 0, 1), QStringLiteral("登録済"));
    EXPECT_EQ(TextColor(downloads, 0, 1), QColor(255, 255, 128));
    EXPECT_EQ(Cell(downloads, 0, 2), QStringLiteral("nodeB ( nodeb.test:%1 )").arg(n.portB));
    EXPECT_EQ(Cell(downloads, 0, 3), QString::number(n.bytes.size()));
    EXPECT_EQ(Cell(downloads, 0, 8), " +Ctrl");
    // This key is kept so the test can check later that the same row survives every state change
    // up to completion.
    const CListModel::ItemData key = downloads.GetItemData(0);
    downloads.SelectItem(0);

    // The page's own tick starts it: the name of B is being looked up.
    ASSERT_TRUE(n.driver.RunUntil([&] { return Cell(downloads, 0, 1) == "接続中"; }));
    EXPECT_EQ(TextColor(downloads, 0, 1), QColor(255, 128, 0));
    // Holding is turned off before the held lookup is released, so this lookup and any later one
    // go through.
    n.a.Resolver().Hold(false);
    n.a.Resolver().Release();

    // Both conditions are waited for together. A's row must show it is queued, and B's upload page
    // must have its row.
    ASSERT_TRUE(n.driver.RunUntil(
        [&] { return Cell(downloads, 0, 1) == "順番待" && uploads.GetItemCount() == 1; }));
    EXPECT_EQ(TextColor(downloads, 0, 1), QColor(255, 128, 0));
    EXPECT_EQ(Cell(downloads, 0, 8), " +Ctrl +Open");
    ASSERT_TRUE(n.driver.RunUntil([&] { return Cell(uploads, 0, 1) == "順番待"; }));
    EXPECT_EQ(Cell(uploads, 0, 0), "report.bin");

    // "転送開始" on B's upload page starts it beyond the line limit.
    uploads.SelectItem(0);
    // Starts the selected upload even though the line limit is 0.
    up.page->OnCommand(CTabDlgFileUp::kIdStartSend);
    ASSERT_TRUE(n.driver.RunUntil([&] { return Cell(downloads, 0, 1) == "ダウンロード"; }));
    EXPECT_EQ(TextColor(downloads, 0, 1), QColor(0, 255, 0));
    EXPECT_EQ(Cell(uploads, 0, 1), QStringLiteral("アップロード"));
    up.page->OnCommand(CTabDlgFileUp::kIdStartSend); // a running upload: nothing changes

    // Complete; once closed, the file is in the output folder.
    const std::string output = n.a.Dir() / "Output/report.bin";
    // The row can show complete before the output file exists, so a second wait follows for the
    // file itself.
    ASSERT_TRUE(n.driver.RunUntil([&] { return Cell(downloads, 0, 1) == "完成"; }));
    EXPECT_EQ(TextColor(downloads, 0, 1), QColor(255, 255, 0));
    // Rows are refreshed on every poll because the wait needs the latest column 6 as well as the
    // output file on disk.
    ASSERT_TRUE(n.driver.RunUntil([&] {
        downloads.RefreshRows();
        return PathExists(output) && Cell(downloads, 0, 6).isEmpty();
    }));
    EXPECT_EQ(Cell(downloads, 0, 4), QString::number(n.bytes.size()));
    EXPECT_EQ(Cell(downloads, 0, 5), "100");
    EXPECT_EQ(downloads.GetItemData(0), key);
    EXPECT_EQ(downloads.GetSelectedIndices(), std::vector<int>{0}) << "selection kept";
    EXPECT_TRUE(ReadBytes(output) == n.bytes);

    // A double click on the complete download shows the output folder.
    std::vector<QUrl> opened;
    // The opener seam records each URL and reports success, so nothing is actually opened. It is
    // reset after the double click so later code uses the normal opener.
    ui::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const QModelIndex cell = downloads.ViewIndex(0);
    const QPoint at = downloads.visualRect(cell).center();
    // A single click comes first, as a user's would, then the double click at the same point.
    QTest::mouseClick(downloads.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(downloads.viewport(), Qt::LeftButton, {}, at);
    ui::SetUrlOpener({});
    ASSERT_EQ(opened.size(), 1u);
    // What gets opened is the client's configured output folder, not the downloaded file.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(
                             QString::fromStdString(n.a->theIniFileData.Client().GetFolder())));

    // "消去" lets go the complete rows on both pages.
    QTest::mouseClick(down.page->Button(1023), Qt::LeftButton);
    EXPECT_EQ(downloads.GetItemCount(), 0);
    ASSERT_TRUE(n.driver.RunUntil(
        [&] { return Cell(uploads, 0, 1) == "完成" || Cell(uploads, 0, 1) == "未完成"; }));
    up.page->OnCommand(1023);
    EXPECT_EQ(uploads.GetItemCount(), 0);
}

TEST(TransferPages, DisconnectShowsOnBothNodesAndADownModeReconnectContinues) {
    // About 6000077 bytes at 1000000 B/s gives roughly 6 s, enough time to disconnect partway
    // through.
    TwoNodes n(6 * kBlock + 77, 1000000);
    ASSERT_TRUE(n.FetchLists());
    HostedPage<CTabDlgFileDown> down(n.actionsA);
    HostedPage<CTabDlgFileUp> up(n.actionsB);
    CUIListCtrlFileDownProg& downloads = down.page->List();
    CUIListCtrlFileProg& uploads = up.page->List();
    ASSERT_TRUE(n.actionsA.Search()
                    .DownloadDirect(SearchRow::Parse(n.Row()), CSearchActions::CacheChoice::New)
                    .Succeeded());
    // The disconnect comes after more than 1500000 bytes have arrived, and only once B's page
    // shows the upload.
    ASSERT_TRUE(n.driver.RunUntil([&] {
        return n.Info().GetPosition() > kBlock + kBlock / 2 && uploads.GetItemCount() == 1;
    }));
    // The cache path is kept to check that the reconnect reuses it and that it is removed once the
    // output is written.
    const std::string cachePath = n.Info().GetPath();
    const CListModel::ItemData key = downloads.GetItemData(0);

    downloads.SelectItem(0);
    // PrepareContextMenu sets which actions are enabled for the current selection, so it is called
    // again after each state change before the actions are checked.
    ASSERT_TRUE(downloads.PrepareContextMenu());
    EXPECT_TRUE(down.page->MenuAction(32773)->isEnabled());
    EXPECT_FALSE(down.page->MenuAction(32775)->isEnabled()) << "only disconnect while running";
    down.page->MenuAction(32773)->trigger();
    ASSERT_TRUE(n.driver.RunUntil([&] {
        return Cell(downloads, 0, 9) == "切断しました" &&
               Cell(uploads, 0, 9) == "相手が切断しました";
    }));
    // After the disconnect the row shows incomplete in red. Both reconnect modes become available,
    // and disconnect and connect do not.
    EXPECT_EQ(Cell(downloads, 0, 1), QStringLiteral("未完成"));
    EXPECT_EQ(TextColor(downloads, 0, 1), QColor(255, 0, 0));
    ASSERT_TRUE(downloads.PrepareContextMenu());
    EXPECT_FALSE(down.page->MenuAction(32773)->isEnabled());
    EXPECT_FALSE(down.page->MenuAction(32777)->isEnabled());
    EXPECT_TRUE(down.page->MenuAction(32775)->isEnabled());
    EXPECT_TRUE(down.page->MenuAction(32783)->isEnabled());
    EXPECT_FALSE(PathExists(n.a.Dir() / "Output/report.bin"));

    // Reconnecting in down mode: the same row, the same cache file.
    down.page->MenuAction(32775)->trigger();
    EXPECT_EQ(downloads.GetItemData(0), key);
    EXPECT_EQ(Cell(downloads, 0, 1), QStringLiteral("登録済"));
    EXPECT_EQ(Cell(downloads, 0, 9), "");
    EXPECT_EQ(n.Info().GetPath(), cachePath);
    const std::string output = n.a.Dir() / "Output/report.bin";
    ASSERT_TRUE(
        n.driver.RunUntil([&] { return Cell(downloads, 0, 1) == "完成" && PathExists(output); }));
    EXPECT_EQ(downloads.GetItemData(0), key);
    EXPECT_TRUE(ReadBytes(output) == n.bytes) << "byte-identical";
    // The cache file is gone once the finished file has been written to the output folder.
    EXPECT_FALSE(PathExists(cachePath));
}

TEST(TransferPages, ReconnectRefusalsAndConnectOnALetGoDownload) {
    TestNode node{"me"};
    CNodeActions actions(*node);
    HostedPage<CTabDlgFileDown> down(actions);
    CUIListCtrlFileDownProg& list = down.page->List();
    Messages messages;
    // A download from a port-0 node, and one from a node with no control
    // connection to this one.
    node->theFileReceiveList.StartDownload(
        {"zero.bin", "10", "/s/zero.bin", "", "0", "z", "127.0.0.9"}, node.Dir() / "zero");
    list.RefreshRows();
    ASSERT_EQ(list.GetItemCount(), 1);
    CBaseSock* before = node->theFileReceiveList.GetAt(0)->GetDataSock();
    ASSERT_NE(list.GetRow(0), nullptr);
    // Each row's id is its data socket's id. The check below uses it to show that a refused
    // reconnect does not replace the socket.
    ASSERT_EQ(list.GetRow(0)->id, before->GetId());

    list.SelectItem(0);
    // Both reconnects are refused, each through a message box that the Messages object answers and
    // records, in the order the commands were given.
    down.page->OnCommand(CTabDlgFileDown::kIdRebuildDown);
    down.page->OnCommand(CTabDlgFileDown::kIdRebuildUp);
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[0], QStringLiteral("ポート0です。アップ依頼モードを利用してください"));
    EXPECT_EQ(messages.texts[1], QStringLiteral("制御モードで接続されていません"));
    ASSERT_NE(list.GetRow(0), nullptr);
    EXPECT_EQ(list.GetRow(0)->id, before->GetId()) << "left as it was";
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("登録済"));

    // "接続する" on a download that was let go does nothing.
    before->SetState(kStateDead);
    down.page->OnCommand(CTabDlgFileDown::kIdConnect);
    EXPECT_EQ(before->GetState(), kStateDead);
    list.RefreshRows();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(messages.texts.size(), 2u);
}

TEST(TransferPages, TheDownListBrowsesTheFilesOfTheSelectedNode) {
    TwoNodes n;
    // The full view is needed because the browse command switches to the search page, which exists
    // only inside the view.
    CTovrelViewClient view(n.actionsA);
    view.resize(900, 400);
    view.OnInitialUpdate();
    view.show();
    // Tab 1 of the view is expected to be the list-download page. The cast fails, and the test
    // stops, otherwise.
    auto* page = dynamic_cast<CTabDlgNodeDown*>(view.Pages().GetAt(1));
    ASSERT_NE(page, nullptr);
    HostedPage<CTabDlgNodeUp> pushed(n.actionsB);
    ASSERT_TRUE(n.FetchLists());
    CUIListCtrlListProg& fetched = page->List();
    // Waits for the fetched list's row, its column 2 showing 1, and the node count in the status
    // text.
    ASSERT_TRUE(n.driver.RunUntil([&] {
        return fetched.GetItemCount() == 1 && Cell(fetched, 0, 2) == "1" &&
               page->StatusText() == QStringLiteral("ノード数: 1");
    }));
    EXPECT_EQ(Cell(fetched, 0, 0), QStringLiteral("nodeB ( nodeb.test:%1 )").arg(n.portB));
    EXPECT_EQ(Cell(fetched, 0, 1), QStringLiteral("完成"));
    // B's up-list page shows its list pushed to A.
    ASSERT_TRUE(n.driver.RunUntil([&] { return pushed.page->List().GetItemCount() >= 1; }));

    QSignalSpy browsed(page, &CTabDlgNodeDown::browseRequested);
    // With no row selected, the browse command emits nothing.
    page->OnCommand(CTabDlgNodeDown::kIdBrowse);
    EXPECT_EQ(browsed.count(), 0) << "nothing selected";
    fetched.SelectItem(0);
    // The keyword is "$$$" followed by the name B was registered under, not its resolved address.
    EXPECT_EQ(page->BrowseKeywords(), std::vector<std::string>{"$$$nodeb.test"});
    // Triggering the menu action emits the signal once with the keyword as a byte array. The view
    // then runs a search that opens a result tab.
    page->MenuAction(CTabDlgNodeDown::kIdBrowse)->trigger();
    ASSERT_EQ(browsed.count(), 1);
    const std::string keyword = browsed[0][0].toByteArray().toStdString();
    EXPECT_EQ(keyword, "$$$nodeb.test");
    EXPECT_EQ(n.actionsA.Search().ShowMatches(keyword).size(), 1u);
    EXPECT_EQ(view.TabStrip().currentIndex(), 2) << "the search page is brought forward";
    // The search page opened a tab that lists the node's files.
    ASSERT_NE(view.SearchPage(), nullptr);
    ASSERT_EQ(view.SearchPage()->TabCount(), 1);
    EXPECT_EQ(view.SearchPage()->ResultPage(0)->List().GetItemCount(), 1);

    // Clearing the selected fetch takes it out of later searches.
    page->OnCommand(1023);
    EXPECT_EQ(fetched.GetItemCount(), 0);
    EXPECT_TRUE(n.actionsA.Search().ShowMatches(keyword).empty());
}

TEST(TransferPages, BrowsingTwoSelectedFetchesGivesOneKeywordEach) {
    TestNode node{"me"};
    CNodeActions actions(*node);
    HostedPage<CTabDlgNodeDown> page(actions);
    for (const char* host : {"127.0.0.7", "127.0.0.8"}) {
        // Each receiver is set up by hand as a finished list fetch from its own host, so the page
        // has two rows without any network traffic.
        auto* receiver = new CReceiveDownNodeSock(*node);
        receiver->SetPeerAddress(host, 100, "n");
        receiver->SetRequest({}, "");
        receiver->SetState(kStateComplete);
        node->theListReceiveList.Add(
            new CBaseSockOpe(new CFileCtrlComSock(*node, "PRT_LISTDOWN"), receiver));
    }
    CUIListCtrlListProg& list = page.page->List();
    list.RefreshRows();
    ASSERT_EQ(list.GetItemCount(), 2);
    // With both rows selected, browsing gives one keyword per host, in row order.
    list.selectAll();
    EXPECT_EQ(page.page->BrowseKeywords(),
              (std::vector<std::string>{"$$$127.0.0.7", "$$$127.0.0.8"}));
    // Outside a view with a search page there is nowhere to open them.
    QSignalSpy browsed(page.page, &CTabDlgNodeDown::browseRequested);
    // The keywords exist, yet no signal is emitted.
    page.page->OnCommand(CTabDlgNodeDown::kIdBrowse);
    EXPECT_EQ(browsed.count(), 0);
}

TEST(TransferPages, AnUpModeReconnectGoesOverTheConnectionTheSharingNodeOpened) {
    // B registered A, so A knows B only as a connected node; B pushed its
    // list to A.
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    CNodeActions actionsA(*a);
    CNodeActions actionsB(*b);
    TransferDriver driver;
    a->theIniFileData.Client().SetLineSpeed(100000000);
    b->theIniFileData.Server().SetLineSpeed(1000000);
    const int portA = a.Listen();
    ASSERT_GT(portA, 0);
    ASSERT_GT(b.Listen(), 0);
    const std::string bytes = TestBytes(4 * kBlock + 5, 9);
    MakeDirs(b.Dir() / "share");
    WriteBytes(b.Dir() / "share/up.bin", bytes);
    ShareFolder(*b, b.Dir() / "share");
    // B registers A by its loopback address and pushes its list, so A receives the list without
    // ever opening a control connection to B.
    ASSERT_TRUE(actionsB.Nodes().AddNode("127.0.0.1", portA, "nodeA").Succeeded());
    ASSERT_TRUE(actionsB.Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(
        driver.RunUntil([&] { return actionsA.Search().ShowMatches("up.bin").size() == 1; }));
    // A has no control-download entry for B, which confirms that A never connected to B itself.
    EXPECT_EQ(a->theCtrlDownList.GetSize(), 0u);

    HostedPage<CTabDlgFileDown> down(actionsA);
    CUIListCtrlFileDownProg& downloads = down.page->List();
    const CStringArrayData row = *actionsA.Search().ShowMatches("up.bin")[0];
    ASSERT_TRUE(actionsA.Search()
                    .DownloadDirect(SearchRow::Parse(row), CSearchActions::CacheChoice::New)
                    .Succeeded());
    // GetRow reads the refreshed row data, so the rows are refreshed on every poll before the
    // position is checked.
    ASSERT_TRUE(driver.RunUntil([&] {
        downloads.RefreshRows();
        const TransferRow* data = downloads.GetRow(0);
        return data && data->position > kBlock;
    }));
    downloads.SelectItem(0);
    down.page->OnCommand(CTabDlgFileDown::kIdDisconnect);
    ASSERT_TRUE(driver.RunUntil([&] { return Cell(downloads, 0, 1) == "未完成"; }));

    // The answerer is installed before the up-mode reconnect, so any refusal would be recorded. An
    // empty list therefore means the reconnect was accepted.
    Messages messages;
    down.page->OnCommand(CTabDlgFileDown::kIdRebuildUp);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(Cell(downloads, 0, 1), QStringLiteral("登録済"));
    const std::string output = a.Dir() / "Output/up.bin";
    // Column 8 starting with "Up" shows that the finished transfer went over the connection B
    // opened.
    ASSERT_TRUE(driver.RunUntil([&] {
        return Cell(downloads, 0, 8).startsWith("Up") && Cell(downloads, 0, 1) == "完成" &&
               PathExists(output);
    }));
    EXPECT_TRUE(ReadBytes(output) == bytes);
}

TEST(TransferPages, FinishedRowsShowTheirEndWhileTheirConnectionsAreGone) {
    TwoNodes n;
    ASSERT_TRUE(n.FetchLists());
    HostedPage<CTabDlgFileDown> down(n.actionsA);
    HostedPage<CTabDlgFileUp> up(n.actionsB);
    CUIListCtrlFileProg& downloads = down.page->List();
    CUIListCtrlFileProg& uploads = up.page->List();
    // Copies the good row and points its path field at a file outside B's shares, so B refuses
    // that download.
    CStringArrayData refused = n.Row();
    refused[2] = n.b.Dir() / "Setting.ini"; // outside the shares
    ASSERT_TRUE(n.actionsA.Search()
                    .DownloadDirect(SearchRow::Parse(n.Row()), CSearchActions::CacheChoice::New)
                    .Succeeded());
    ASSERT_TRUE(n.actionsA.Search()
                    .DownloadDirect(SearchRow::Parse(refused), CSearchActions::CacheChoice::New)
                    .Succeeded());

    // Counts the open control and data sockets across a node's receive and send lists. Zero on
    // both nodes means every transfer connection has closed.
    auto open = [](CNode& node) {
        int count = 0;
        for (CBaseSockOpeList* list :
             std::vector<CBaseSockOpeList*>{&node.theFileReceiveList, &node.theFileSendList})
            for (CBaseSockOpe* ope : *list)
                count += (ope->GetCtrlSock() && ope->GetCtrlSock()->IsOpen() ? 1 : 0) +
                         (ope->GetDataSock() && ope->GetDataSock()->IsOpen() ? 1 : 0);
        return count;
    };
    // Returns the first row whose column 9 message matches, or -1 if none does. The finished
    // download is the one with an empty message.
    auto rowOf = [](CUIListCtrlFileProg& list, const QString& message) {
        for (int r = 0; r < list.GetItemCount(); ++r) {
            if (Cell(list, r, 9) == message)
                return r;
        }
        return -1;
    };
    ASSERT_TRUE(n.driver.RunUntil([&] {
        return downloads.GetItemCount() == 2 && uploads.GetItemCount() == 1 &&
               rowOf(downloads, "") >= 0 && Cell(downloads, rowOf(downloads, ""), 1) == "完成" &&
               open(*n.a) == 0 && open(*n.b) == 0;
    })) << "both transfers over, and all their connections closed on both nodes";
    // Some ticks later the rows still show how each transfer ended.
    n.driver.Clock().Advance(20000);
    downloads.RefreshRows();
    uploads.RefreshRows();
    // (The refused upload never learned a file name, so its page shows no row.)
    ASSERT_EQ(downloads.GetItemCount(), 2);
    ASSERT_EQ(uploads.GetItemCount(), 1);
    // B's send list still holds both operations, even though its page shows only one row.
    ASSERT_EQ(n.b->theFileSendList.GetSize(), 2u);
    const int done = rowOf(downloads, "");
    ASSERT_GE(done, 0);
    EXPECT_EQ(Cell(downloads, done, 1), QStringLiteral("完成"));
    EXPECT_EQ(Cell(downloads, done, 3), QString::number(n.bytes.size()));
    EXPECT_EQ(Cell(downloads, done, 4), QString::number(n.bytes.size()));
    EXPECT_EQ(Cell(downloads, done, 5), "100");
    const int failed = rowOf(downloads, QStringLiteral("相手側のエラーで回線が切断されました"));
    ASSERT_GE(failed, 0);
    EXPECT_EQ(Cell(downloads, failed, 1), QStringLiteral("未完成"));
    EXPECT_EQ(Cell(uploads, 0, 1), QStringLiteral("完成"));
    EXPECT_EQ(Cell(uploads, 0, 4), QString::number(n.bytes.size()));
    EXPECT_TRUE(ReadBytes(n.a.Dir() / "Output/report.bin") == n.bytes);

    // "消去" takes them away at once, rows and operations.
    QTest::mouseClick(down.page->Button(1023), Qt::LeftButton);
    up.page->OnCommand(1023);
    EXPECT_EQ(downloads.GetItemCount(), 0);
    EXPECT_EQ(uploads.GetItemCount(), 0);
    EXPECT_EQ(n.a->theFileReceiveList.GetSize(), 0u);
    EXPECT_EQ(n.b->theFileSendList.GetSize(), 0u);
}
