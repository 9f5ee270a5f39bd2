// The transfer progress lists over engine operations made by hand: columns,
// texts, colours, the grouping by state, the refresh and what it keeps, the
// clearing, the pruning of the down list, the download menu and the bar of
// the "%" cell.
#include "app/CNodeActions.h"
#include "app/TransferText.h"
#include "net/CBaseSockOpeList.h"
#include "net/CReceiveDownNodeSock.h"
#include "net/CReceiveUpFileSock.h"
#include "net/CReceiveUpNodeSock.h"
#include "net/CSendUpNodeSock.h"
#include "platform/Clock.h"
#include "support/NodeFixture.h"
#include "ui/CProgressDelegate.h"
#include "ui/CUIListCtrlFileDownProg.h"
#include "ui/CUIListCtrlListProg.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// With no widths stored, each column takes its default width, or more where
// its header or its states need more (see ColumnWidths.* for what fits).
void ExpectDefaultsOrWider(const CListCtrlBase& list, const std::vector<int>& defaults) {
    // The helper fails at once when the list has a different number of columns from the defaults
    // given. Each header section must then be exactly the larger of its default and FittingWidth:
    // a column with default 35 and a fitting width of 48 must be 48 wide.
    ASSERT_EQ(list.GetColumnCount(), static_cast<int>(defaults.size()));
    for (int c = 0; c < list.GetColumnCount(); ++c)
        EXPECT_EQ(list.header()->sectionSize(c),
                  std::max(defaults[static_cast<std::size_t>(c)], list.FittingWidth(c)))
            << "column " << c;
}

// Reads the display text of one model cell. It is used for both the progress lists and, through
// the same base class, the down list.
QString Cell(const CListCtrlBase& list, int row, int column) {
    return list.Model()->data(list.Model()->index(row, column)).toString();
}

// When the model gives no ForegroundRole for the cell, the list's palette Text colour is what gets
// drawn, so the test compares that instead of an invalid QVariant.
QColor TextColor(const CListCtrlBase& list, int row, int column) {
    const QVariant v = list.Model()->data(list.Model()->index(row, column), Qt::ForegroundRole);
    return v.isValid() ? v.value<QColor>() : list.palette().color(QPalette::Text);
}

// A download of `name` (a cache path under /tmp) from `host`, in `state`.
CBaseSockOpe* Download(CNode& node, const std::string& name, int state, std::int64_t size = 0,
                       std::int64_t done = 0, const std::string& host = "127.0.0.2") {
    // The request fields are the name, the size as text, a path under /s/, an empty field, the
    // port "100", the peer name and the host. The cache path adds the size, so the default size 0
    // gives "/tmp/f.bin__incomplete__0".
    auto* receiver = new CReceiveDownFileSock(node);
    receiver->SetRequest({name, std::to_string(size), "/s/" + name, "", "100", "peer", host},
                         "/tmp/" + name + "__incomplete__" + std::to_string(size));
    // The position is the count of bytes done, from which the "%" column is derived: 750000000 of
    // 3000000000 shows "25".
    receiver->GetItemInfo().SetPosition(done);
    receiver->SetState(state);
    // The control socket is what makes the connection method read " +Ctrl" in these rows. The
    // operation is handed back raw and placed in the engine list by Fixture::Add.
    return new CBaseSockOpe(new CFileCtrlComSock(node, "PRT_FILEDOWN"), receiver);
}

// Timers and actions are given to the list before SetUp, the order every test here keeps. Each
// test binds the list to a transfer list itself.
struct Fixture {
    Fixture() {
        list.SetTimers(node->Timers());
        list.SetActions(&actions);
        list.SetUp();
    }
    // Puts `ope` into the node's download list.
    void Add(CBaseSockOpe* ope) { engine.Add(ope); }
    // Column 0 of each row in view order, so a test can check the order the sort produced.
    std::vector<QString> Names() const {
        std::vector<QString> names;
        for (int r = 0; r < list.GetItemCount(); ++r)
            names.push_back(Cell(list, r, 0));
        return names;
    }

    // Members initialise in declaration order, so node must come before actions and engine, which
    // both read from it.
    TestNode node{"me"};
    CNodeActions actions{*node};
    // A reference into the node's own download list: what is added here is what RefreshRows reads.
    CBaseSockOpeList& engine = node->theFileReceiveList;
    CUIListCtrlFileDownProg list;
};

} // namespace

TEST(ProgressList, ColumnsAndTextsOfARow) {
    Fixture f;
    f.list.BindList(TransferList::Downloads);
    // Headers are compared as UTF-8 decoded text, column by column, in this order.
    const char* headers[] = {"ファイル名", "タスク", "ホスト",   "サイズ",   "完了サイズ",
                             "%",          "kB/s",   "残り時間", "接続方法", "Msg"};
    ASSERT_EQ(f.list.GetColumnCount(), 10);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(f.list.Model()->headerData(c, Qt::Horizontal).toString(),
                  QString::fromUtf8(headers[c]));
    // Widths here are checked before any row exists, so only the headers and states decide
    // FittingWidth.
    ExpectDefaultsOrWider(f.list, {140, 55, 90, 75, 75, 35, 45, 60, 70, 70});

    // 3000000000 does not fit in a 32-bit int, so the size and position go through std::int64_t.
    // Nothing shows until the next RefreshRows.
    f.Add(Download(*f.node, "report.pdf", kStateWaiting, 3000000000LL, 750000000LL));
    f.list.RefreshRows();
    ASSERT_EQ(f.list.GetItemCount(), 1);
    // A waiting transfer has empty speed and time-left cells. It shows " +Ctrl" because it has a
    // control socket but no open stream.
    const QString expected[] = {
        "report.pdf", "順番待", "peer ( 127.0.0.2:100 )", "3000000000", "750000000", "25", "", "",
        " +Ctrl",     ""};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(Cell(f.list, 0, c), expected[c]) << "column " << c;
    // Only the AlignRight bit is tested, since the role's value may also carry vertical alignment
    // flags.
    EXPECT_EQ(f.list.Model()->data(f.list.Model()->index(0, 3), Qt::TextAlignmentRole).toInt() &
                  Qt::AlignRight,
              Qt::AlignRight);

    // A message of the engine shows as the headless node prints it.
    f.engine.GetAt(0)->GetDataSock()->StoreError(1011);
    // The error stored on the data socket reaches the Msg column only at the next refresh.
    f.list.RefreshRows();
    EXPECT_EQ(Cell(f.list, 0, 9), QStringLiteral("切断しました"));
}

TEST(ProgressList, TimeLeftAndConnectionMethodTexts) {
    // Seconds become hours, minutes and seconds, right-aligned in ten characters: 3725 = 1 h 2 min
    // 5 s gives "   1:02:05". Zero gives an empty text, and hours go past 99, so 360000 s shows "
    // 100:00:00".
    EXPECT_EQ(TimeLeftText(3725), "   1:02:05");
    EXPECT_EQ(TimeLeftText(0), "");
    EXPECT_EQ(TimeLeftText(59), "   0:00:59");
    EXPECT_EQ(TimeLeftText(360000), " 100:00:00");

    TestNode node;
    struct Case {
        CBaseSock* data;
        bool ctrl;
        bool open;
        const char* text;
    };
    // Each case holds the data socket, whether a control socket is added, whether its stream is
    // opened, and the expected text. The upload-kind sockets here start with "Up", a control
    // socket adds " +Ctrl", and an opened stream adds " +Open".
    const Case cases[] = {
        {new CReceiveDownFileSock(*node), false, false, ""},
        {new CReceiveUpFileSock(*node), false, false, "Up"},
        {new CReceiveDownFileSock(*node), true, false, " +Ctrl"},
        {new CReceiveDownFileSock(*node), true, true, " +Ctrl +Open"},
        {new CSendUpNodeSock(*node), true, false, "Up +Ctrl"},
        {new CReceiveUpNodeSock(*node), true, true, "Up +Ctrl +Open"},
    };
    // Each operation as the views show it, in the download list.
    CNodeActions actions(*node);
    for (const Case& c : cases) {
        // With ctrl false the operation has no control socket at all. Both cases that open a
        // stream also have ctrl set, so GetCtrlSock is never null at OpenStream.
        auto* ope = new CBaseSockOpe(c.ctrl ? new CFileCtrlComSock(*node, "PRT_FILEDOWN") : nullptr,
                                     c.data);
        // Every kind goes into the download list, so FindTransfer on Downloads finds each of them
        // by id.
        node->theFileReceiveList.Add(ope);
        if (c.open) {
            ASSERT_TRUE(ope->GetCtrlSock()->OpenStream(1));
        }
        TransferRow row;
        // The text is built from the TransferRow that the views report, not from a widget cell.
        ASSERT_TRUE(actions.Views().FindTransfer(TransferList::Downloads, ope->GetId(), row))
            << c.text;
        EXPECT_EQ(ConnectionMethodText(row), c.text);
    }
}

TEST(ProgressList, TaskColoursFollowTheState) {
    Fixture f;
    f.list.BindList(TransferList::Downloads);
    struct Case {
        int state;
        const char* text;
        QColor colour;
    };
    // kStatePreparing and kStatePeerSet share the same text and colour. The orange states differ
    // only in their text.
    const Case cases[] = {
        {kStateComplete, "完成", {255, 255, 0}},
        {kStateIncomplete, "未完成", {255, 0, 0}},
        {kStateConnecting, "接続中", {255, 128, 0}},
        {kStateConnected, "接続", {255, 128, 0}},
        {kStateWaiting, "順番待", {255, 128, 0}},
        {kStateTransferring, "ダウンロード", {0, 255, 0}},
        {kStateRegistered, "登録済", {255, 255, 128}},
        {kStatePreparing, "準備中", {255, 255, 255}},
        {kStatePeerSet, "準備中", {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // Each case adds a fresh registered row, shows it, and then changes its state, so the
        // colour must follow a state change on a row already listed.
        f.Add(Download(*f.node, "f.bin", kStateRegistered));
        CBaseSockOpe* ope = f.engine.GetAt(f.engine.GetSize() - 1);
        f.list.RefreshRows();
        ope->GetDataSock()->SetState(c.state);
        f.list.RefreshRows();
        // Rows are looked up by the key of their id, because the grouping by state moves rows as
        // the cases accumulate.
        const int row = f.list.FindItemByData(CUIListCtrlFileProg::KeyOf(ope->GetId()));
        ASSERT_GE(row, 0);
        EXPECT_EQ(Cell(f.list, row, 1), QString::fromUtf8(c.text)) << c.state;
        EXPECT_EQ(TextColor(f.list, row, 1), c.colour) << c.state;
        // Only the task column follows the state. Name stays green and host and Msg stay white in
        // every case.
        EXPECT_EQ(TextColor(f.list, row, 0), QColor(0, 255, 0));
        EXPECT_EQ(TextColor(f.list, row, 2), QColor(255, 255, 255));
        EXPECT_EQ(TextColor(f.list, row, 9), QColor(255, 255, 255));
    }
    // The list background is black.
    EXPECT_EQ(f.list.palette().color(QPalette::Base), QColor(0, 0, 0));
}

TEST(ProgressList, SortingKeepsRowsGroupedByStateInBothDirections) {
    Fixture f;
    f.list.BindList(TransferList::Downloads);
    f.Add(Download(*f.node, "b.bin", kStateTransferring, 10, 1));
    f.Add(Download(*f.node, "a.bin", kStateComplete, 30, 3));
    f.Add(Download(*f.node, "C.bin", kStateTransferring, 20, 2));
    f.Add(Download(*f.node, "d.bin", kStateComplete, 5, 5));
    f.list.RefreshRows();
    // The list starts sorted by name, ascending, within the states.
    EXPECT_EQ(f.Names(), (std::vector<QString>{"a.bin", "d.bin", "b.bin", "C.bin"}));

    // Sizes ascend within each group: d(5), a(30), then b(10), C(20).
    f.list.OnColumnClick(3); // size ascending
    EXPECT_EQ(f.Names(), (std::vector<QString>{"d.bin", "a.bin", "b.bin", "C.bin"}));
    // Descending reverses only the order inside each group: the complete rows still come first.
    f.list.OnColumnClick(3); // size descending: the states keep their order
    EXPECT_EQ(f.Names(), (std::vector<QString>{"a.bin", "d.bin", "C.bin", "b.bin"}));
    // A click on a new column starts it ascending.
    f.list.OnColumnClick(0);
    EXPECT_FALSE(f.list.SortDescending());
    f.list.OnColumnClick(0);
    EXPECT_EQ(f.Names(), (std::vector<QString>{"d.bin", "a.bin", "C.bin", "b.bin"}));
    // Columns 8 and 9 compare as equal: the order stays.
    f.list.OnColumnClick(9);
    // Clicking a column whose values all compare equal keeps the previous order, so the sort here
    // is stable.
    EXPECT_EQ(f.Names(), (std::vector<QString>{"d.bin", "a.bin", "C.bin", "b.bin"}));

    // A state change moves the row into its group at the next refresh.
    f.engine.GetAt(0)->GetDataSock()->SetState(kStateComplete); // b.bin
    // Engine index 0 is b.bin because the engine keeps the order of insertion. The list's own
    // order does not change that index.
    f.list.OnColumnClick(0);                                    // name ascending
    f.list.RefreshRows();
    // After the refresh b.bin joins the complete group and takes its name position there: a, b, d,
    // then C.
    EXPECT_EQ(f.Names(), (std::vector<QString>{"a.bin", "b.bin", "d.bin", "C.bin"}));
}

TEST(ProgressList, RefreshSignalsChangedRowsAndKeepsTheSelection) {
    Fixture f;
    // Warning mode reports model inconsistencies as warnings instead of aborting the test.
    QAbstractItemModelTester tester(f.list.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    f.list.BindList(TransferList::Downloads);
    // Names f0 to f5 sort by name in the same order as the engine, so engine index i is view row i
    // in this test.
    for (int i = 0; i < 6; ++i)
        f.Add(Download(*f.node, "f" + std::to_string(i) + ".bin", kStateTransferring, 100));
    // Not named yet: it joins once it has a name.
    auto* unnamed = new CReceiveDownFileSock(*f.node);
    // A receiver with no request and no control socket is passed over by RefreshRows, leaving six
    // rows.
    f.Add(new CBaseSockOpe(nullptr, unnamed));
    f.list.RefreshRows();
    ASSERT_EQ(f.list.GetItemCount(), 6);
    f.list.SelectItem(3);
    // The item data identifies the selected row after it moves.
    const CListModel::ItemData selected = f.list.GetItemData(3);

    // The spies start after the first fill, so they count only what later refreshes emit.
    QSignalSpy changed(f.list.Model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(f.list.Model(), &QAbstractItemModel::modelReset);
    // Only row 4 changes: 50 of 100 bytes shows "50". The refresh reports it as a single
    // dataChanged over that row alone.
    f.engine.GetAt(4)->GetDataSock()->GetItemInfo().SetPosition(50);
    f.list.RefreshRows();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 4);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 4);
    EXPECT_EQ(Cell(f.list, 4, 5), "50");

    // The selected row moves (its state sorts it first) and stays selected.
    f.engine.GetAt(3)->GetDataSock()->SetState(kStateComplete);
    // f3, the selected row, becomes complete and moves to row 0. late.bin gets a name with only
    // two request fields and joins the list, giving 7 rows.
    unnamed->SetRequest({"late.bin", "1"}, "/tmp/late.bin__incomplete__1");
    f.list.RefreshRows();
    EXPECT_EQ(f.list.GetItemCount(), 7);
    EXPECT_EQ(f.list.GetItemData(0), selected);
    EXPECT_EQ(f.list.GetSelectedIndices(), std::vector<int>{0});
    // Rows were moved and inserted without a model reset, and the selection followed its row.
    EXPECT_EQ(reset.count(), 0);

    // A row let go leaves; one the list deleted too.
    f.engine.GetAt(0)->GetDataSock()->SetState(kStateDead);
    // The dead f0 and the removed f1 (engine index 1) both leave: 7 rows minus 2 is 5. The
    // selected f3 is still row 0.
    f.engine.RemoveAt(1, 1);
    f.list.RefreshRows();
    EXPECT_EQ(f.list.GetItemCount(), 5);
    EXPECT_EQ(f.list.GetItemData(0), selected);
    EXPECT_EQ(reset.count(), 0);
}

TEST(ProgressList, TheTickRefreshesOncePerSecondAndTheHubDeletesWhatWasLetGo) {
    // The manual clock drives the node's timers, so refreshes happen only when the test advances
    // it.
    platform::ManualClock clock;
    Fixture f;
    // The hub is started so that its removal of dead operations also runs on the manual clock.
    f.node->Hub().Start();
    f.list.BindList(TransferList::Downloads);
    ASSERT_NE(f.list.RefreshTimer(), nullptr);
    EXPECT_TRUE(f.list.RefreshTimer()->IsActive());
    f.Add(Download(*f.node, "x.bin", kStateComplete));
    // The refresh timer first fires at 1000 ms: nothing at 999, one row at 1000.
    clock.Advance(999);
    EXPECT_EQ(f.list.GetItemCount(), 0);
    clock.Advance(1);
    EXPECT_EQ(f.list.GetItemCount(), 1);

    // A transfer let go leaves the list at the next tick; the node's hub
    // deletes it once it has been dead long enough.
    f.engine.GetAt(0)->GetDataSock()->SetState(kStateDead);
    // The tick hides the dead row while the engine still holds it. 7000 ms after the state change
    // the hub has removed it.
    clock.Advance(1000);
    EXPECT_EQ(f.list.GetItemCount(), 0);
    EXPECT_EQ(f.engine.GetSize(), 1u);
    clock.Advance(6000);
    EXPECT_EQ(f.engine.GetSize(), 0u);

    // Without a bound list the tick does nothing.
    CUIListCtrlFileProg unbound;
    // The list is set up with timers but never bound, so its ticks produce no rows.
    unbound.SetTimers(f.node->Timers());
    unbound.SetUp();
    clock.Advance(2000);
    EXPECT_EQ(unbound.GetItemCount(), 0);
}

TEST(ProgressList, ClearDoneLetsGoTheFinishedOnly) {
    Fixture f;
    f.list.BindList(TransferList::Downloads);
    const int states[] = {kStateComplete, kStateIncomplete, kStateTransferring, kStateRegistered};
    // Each name is "s" followed by the state's number, so the names left afterwards tell which
    // states stayed.
    for (int s : states)
        f.Add(Download(*f.node, "s" + std::to_string(s), s));
    f.list.RefreshRows();
    ASSERT_EQ(f.list.GetItemCount(), 4);
    // Complete and incomplete rows leave the list and the engine in the same call, without waiting
    // for a tick.
    f.list.ClearDone();
    EXPECT_EQ(f.list.GetItemCount(), 2);
    // The finished ones leave the engine list at once; the others stay.
    ASSERT_EQ(f.engine.GetSize(), 2u);
    EXPECT_EQ(f.engine.GetAt(0)->GetDataSock()->GetState(), kStateTransferring);
    EXPECT_EQ(f.engine.GetAt(1)->GetDataSock()->GetState(), kStateRegistered);
    EXPECT_EQ(f.Names(), (std::vector<QString>{"s6", "s11"}));
}

TEST(ProgressList, TheDownloadMenuFollowsTheStateOfTheFirstSelectedRow) {
    Fixture f;
    // The menu's first four actions are addressed by index, so their order must match the enabled
    // flags below.
    QMenu menu;
    for (const char* text :
         {"切断する", "接続する", "再接続(ダウンモード)", "再接続(アップモード・ポート0向け)"})
        menu.addAction(QString::fromUtf8(text));
    f.list.SetContextMenu(&menu);
    f.list.BindList(TransferList::Downloads);
    f.Add(Download(*f.node, "f.bin", kStateRegistered));
    f.list.RefreshRows();
    // With no row selected, PrepareContextMenu returns false.
    EXPECT_FALSE(f.list.PrepareContextMenu()) << "nothing selected";
    f.list.SelectItem(0);

    struct Case {
        int state;
        bool shown;
        bool enabled[4];
    };
    // Complete shows no menu. Incomplete enables only the two reconnect entries. Peer-set and
    // registered enable the first two. Transferring, connecting and waiting enable only the first.
    const Case cases[] = {
        {kStateComplete, false, {}},
        {kStateIncomplete, true, {false, false, true, true}},
        {kStatePeerSet, true, {true, true, false, false}},
        {kStateRegistered, true, {true, true, false, false}},
        {kStateTransferring, true, {true, false, false, false}},
        {kStateConnecting, true, {true, false, false, false}},
        {kStateWaiting, true, {true, false, false, false}},
    };
    // The same socket's state is changed between cases with no RefreshRows, so the menu follows
    // the engine's current state directly.
    CBaseSock* socket = f.engine.GetAt(0)->GetDataSock();
    for (const Case& c : cases) {
        socket->SetState(c.state);
        EXPECT_EQ(f.list.PrepareContextMenu(), c.shown) << c.state;
        if (!c.shown)
            continue;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(menu.actions()[i]->isEnabled(), c.enabled[i]) << c.state << " item " << i;
    }
    // A right click on a complete row shows nothing.
    socket->SetState(kStateComplete);
    // ShowContextMenu returns false and leaves the menu hidden for a complete row.
    EXPECT_FALSE(f.list.ShowContextMenu(QPoint(10, 10)));
    EXPECT_FALSE(menu.isVisible());
}

TEST(ProgressList, TheDownListPrunesIdleFetchesOfOneHostAndClearsTheSelected) {
    TestNode node;
    CNodeActions actions(*node);
    // The down list is bound to the node's list-receive list.
    CUIListCtrlListProg list;
    list.SetTimers(node->Timers());
    list.SetActions(&actions);
    list.SetUp();
    CReceiveFileSockList& engine = node->theListReceiveList;
    list.BindList(TransferList::FetchedLists);
    ExpectDefaultsOrWider(list, {55, 90, 45, 60, 120, 75, 35, 45, 60, 70});
    EXPECT_EQ(list.Model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("ファイル数"));

    // Each fetch is a node-list receiver with a peer address on port 100, a name of "n" plus the
    // host, an empty request and the given state, under a "PRT_LISTDOWN" control socket.
    auto fetch = [&](const std::string& host, int state) {
        auto* receiver = new CReceiveDownNodeSock(*node);
        receiver->SetPeerAddress(host, 100, "n" + host);
        receiver->SetRequest({}, "");
        receiver->SetState(state);
        engine.Add(new CBaseSockOpe(new CFileCtrlComSock(*node, "PRT_LISTDOWN"), receiver));
        return receiver;
    };
    CReceiveDownNodeSock* older = fetch("127.0.0.1", kStateComplete);
    fetch("127.0.0.2", kStateComplete);
    CReceiveDownNodeSock* later = fetch("127.0.0.1", kStateComplete);
    fetch("127.0.0.3", kStateIncomplete);
    list.RefreshRows();
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("n127.0.0.1 ( 127.0.0.1:100 )"));
    EXPECT_EQ(Cell(list, 0, 2), "0");

    // The older idle fetch of 127.0.0.1 goes at the next refresh.
    list.RefreshRows();
    // Pruning happens on a refresh, not when a fetch is added (the first refresh still showed
    // four). Of two complete fetches for one host, the older is set dead and the later kept.
    EXPECT_EQ(older->GetState(), kStateDead);
    EXPECT_EQ(later->GetState(), kStateComplete);
    ASSERT_EQ(list.GetItemCount(), 3);

    // Clearing: the selected complete row and the incomplete one go; the
    // other complete one stays.
    const int row = list.FindItemByData(CUIListCtrlFileProg::KeyOf(engine.GetAt(1)->GetId()));
    list.SelectItem(row);
    list.ClearDone();
    ASSERT_EQ(list.GetItemCount(), 1);
    ASSERT_NE(list.GetRow(0), nullptr);
    // Only the unselected complete fetch, later, remains after ClearDone.
    EXPECT_EQ(list.GetRow(0)->id, later->GetId());
}

TEST(ProgressList, ThePercentCellDrawsABarAsLongAsItsNumber) {
    struct Case {
        const char* text;
        double fraction;
    };
    // Fraction reads the text as a percentage and clamps it to 0..1: "250" gives 1, "-3" gives 0,
    // and empty or non-numeric text gives 0.
    const Case cases[] = {{"0", 0.0},  {"25", 0.25}, {"100", 1.0}, {"250", 1.0},
                          {"-3", 0.0}, {"", 0.0},    {"x", 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CProgressDelegate::Fraction(c.text), c.fraction) << c.text;
    // A 102-pixel cell at x = 10 has a one-pixel inset on each side: the bar starts at 11, and 50
    // % of the 100 inner pixels is 50.
    const QRect cell(10, 20, 102, 18);
    EXPECT_EQ(CProgressDelegate::BarRect(cell, "50").width(), 50);
    EXPECT_EQ(CProgressDelegate::BarRect(cell, "50").left(), 11);
    EXPECT_TRUE(CProgressDelegate::BarRect(cell, "0").isEmpty());
    // The bar is drawn thinner than half the cell's height.
    EXPECT_LT(CProgressDelegate::BarRect(cell, "50").height(), cell.height() / 2);

    // On screen: the bar follows the row's percentage.
    Fixture f;
    // Widening the percent column to 102 gives the same 100 inner pixels as the geometry checked
    // above.
    f.list.BindList(TransferList::Downloads);
    f.Add(Download(*f.node, "p.bin", kStateTransferring, 1000, 0));
    f.list.RefreshRows();
    f.list.header()->resizeSection(CUIListCtrlFileProg::kColumnPercent, 102);
    f.list.resize(900, 120);
    f.list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.list));
    // Only the percent column has a delegate installed.
    ASSERT_TRUE(f.list.itemDelegateForColumn(CUIListCtrlFileProg::kColumnPercent));
    // Counts greenish pixels along the vertical middle of the cell in a grab of the viewport.
    auto barPixels = [&] {
        const QModelIndex index = f.list.ViewIndex(0, CUIListCtrlFileProg::kColumnPercent);
        const QRect shown = f.list.visualRect(index);
        const QImage image = f.list.viewport()->grab().toImage();
        int count = 0;
        const int y = shown.center().y();
        for (int x = shown.left(); x <= shown.right(); ++x) {
            // The bar's green, under whatever the style lays over the row.
            const QColor c(image.pixel(x, y));
            // The limits are loose so that style tints over the row still count as the bar, while
            // white text and the black background do not.
            count += c.green() > 90 && c.red() < 40 && c.blue() < 60 ? 1 : 0;
        }
        return count;
    };
    // The selection is cleared so that no selection highlight is under the sampled row.
    f.list.clearSelection();
    EXPECT_EQ(barPixels(), 0);
    f.engine.GetAt(0)->GetDataSock()->GetItemInfo().SetPosition(600);
    f.list.RefreshRows();
    EXPECT_EQ(Cell(f.list, 0, CUIListCtrlFileProg::kColumnPercent), "60");
    // 600 of 1000 bytes is "60", which must give more than 40 bar pixels. At 1000 the count must
    // grow further.
    const int sixty = barPixels();
    EXPECT_GT(sixty, 40);
    f.engine.GetAt(0)->GetDataSock()->GetItemInfo().SetPosition(1000);
    f.list.RefreshRows();
    EXPECT_GT(barPixels(), sixty);
}
