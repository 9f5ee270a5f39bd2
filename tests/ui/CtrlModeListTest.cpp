// The registered and connected node lists over a node's control connections.
#include "app/CNodeActions.h"
#include "net/CCtrlMsgSockList.h"
#include "platform/CodePage.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"
#include "ui/CUIListCtrlMode.h"
#include "ui/UiHelpers.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString Cell(const CListCtrlBase& list, int row, int column) {
    return list.Model()->data(list.Model()->index(row, column)).toString();
}

QColor TextColour(const CListCtrlBase& list, int row, int column) {
    QVariant value = list.Model()->data(list.Model()->index(row, column), Qt::ForegroundRole);
    return value.isValid() ? value.value<QColor>() : list.palette().color(QPalette::Text);
}

// The connection of row `row` of `list`, found in `engine` by the row's id;
// null when the row or its connection is gone.
CCtrlMsgSock* SocketOf(CCtrlMsgSockList& engine, const CUIListCtrlMode& list, int row) {
    const NodeRow* shown = list.GetRow(row);
    if (!shown)
        return nullptr;
    for (CCtrlMsgSock* conn : engine) {
        if (conn->GetId() == shown->id)
            return conn;
    }
    return nullptr;
}

// The registered-nodes list of a node, set up as its page does.
struct ShownNodes {
    explicit ShownNodes(TestNode& node) : actions(*node) {
        list.SetListName("LIST_CTRL_DOWN");
        list.SetProgramFolder(actions.Views().DataFolder());
        list.SetActions(&actions);
        list.BindList(NodeList::Registered);
        list.SetUp();
        list.RefreshTimer().stop(); // the test ticks by hand
        list.resize(400, 200);
        list.show();
    }
    CNodeActions actions;
    CUIListCtrlMode list;
};

} // namespace

TEST(NodeList, ShowsRegisteredNodesWithColumnsAndColours) {
    TestNode node{"me"};
    node->theCtrlDownList.AddNode("10.0.0.1", 100, platform::Cp932("一郎"));
    node->theCtrlDownList.AddNode("10.0.0.2", 200, "b");
    ShownNodes view(node);
    CUIListCtrlMode& list = view.list;

    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ホスト"));
    EXPECT_EQ(list.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("方向"));
    EXPECT_EQ(list.Model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Msg"));
    EXPECT_EQ(list.GetColumnWidthsText(), "140,55,90,");
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_TRUE(list.RefreshTimer().interval() == 1000);

    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 2);
    CCtrlMsgSock* first = node->theCtrlDownList.GetAt(0);
    EXPECT_EQ(SocketOf(node->theCtrlDownList, list, 0), first);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("一郎 ( 10.0.0.1:100 )"));
    EXPECT_EQ(Cell(list, 0, 1), QString()) << "not connected";
    EXPECT_EQ(Cell(list, 0, 2), ui::FromCp932(first->GetErrorText()));
    EXPECT_EQ(TextColour(list, 0, 0), QColor(0, 255, 0));
    EXPECT_EQ(TextColour(list, 0, 1), QColor(Qt::white));
    EXPECT_EQ(TextColour(list, 0, 2), QColor(Qt::white));

    // A header click changes nothing.
    list.OnColumnClick(0);
    list.OnColumnClick(0);
    EXPECT_EQ(SocketOf(node->theCtrlDownList, list, 0), first);
}

TEST(NodeList, WidthsComeFromSettingsAndAreNeverWritten) {
    TestNode node{"me"};
    const std::string settings = "[LIST_CTRL_DOWN]\r\nLIST_WIDTH=200,,30\r\n";
    WriteBytes(node.Dir() / "Setting.ini", settings);
    {
        ShownNodes view(node);
        EXPECT_EQ(view.list.GetColumnWidthsText(), "200,55,30,");
        view.list.header()->resizeSection(0, 77);
    }
    EXPECT_EQ(ReadBytes(node.Dir() / "Setting.ini"), settings);
}

TEST(NodeList, LetGoConnectionsLeaveKeptOnesStayNewOnesJoin) {
    TestNode node{"me"};
    CCtrlMsgSockList& engine = node->theCtrlDownList;
    engine.AddNode("10.0.0.1", 1, "a");
    engine.AddNode("10.0.0.2", 2, "b");
    engine.AddNode("10.0.0.3", 3, "c");
    ShownNodes view(node);
    CUIListCtrlMode& list = view.list;
    QAbstractItemModelTester tester(list.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 3);
    list.SelectItem(2);

    QSignalSpy removed(list.Model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list.Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list.Model(), &QAbstractItemModel::modelReset);
    // Closed but kept (state not -1): stays, with an empty column 1.
    list.Tick();
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(removed.count(), 0);

    // Let go: the row leaves at the next tick; the selection stays on "c".
    engine.GetAt(1)->SetState(-1);
    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(Cell(list, 1, 0), QStringLiteral("c ( 10.0.0.3:3 )"));
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{1});

    // The engine list deletes it: nothing changes on screen.
    engine.RemoveDead();
    ASSERT_EQ(engine.GetSize(), 2u);
    list.Tick();
    EXPECT_EQ(list.GetItemCount(), 2);

    // A node registered later joins at the end.
    engine.AddNode("10.0.0.4", 4, "d");
    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(Cell(list, 2, 0), QStringLiteral("d ( 10.0.0.4:4 )"));

    // A row whose connection went without the list's knowledge goes too.
    engine.RemoveAt(0);
    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("c ( 10.0.0.3:3 )"));
    EXPECT_EQ(reset.count(), 0);
}

TEST(NodeList, AnOpenConnectionShowsConnectedInYellowAndOnlyItsRowIsRedrawn) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    const int portB = b.Listen();
    CCtrlMsgSockList& engine = a->theCtrlDownList;
    engine.AddNode("10.0.0.9", 9, "idle");
    CCtrlMsgSock* conn = engine.AddNode("127.0.0.1", portB, "bee");
    ShownNodes view(a);
    CUIListCtrlMode& list = view.list;
    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(Cell(list, 1, 1), QString());

    QSignalSpy changed(list.Model(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(conn->Refresh());
    ASSERT_TRUE(WaitUntil([&] { return conn->IsOpen() && conn->GetState() != 0; }));
    list.Tick();
    EXPECT_EQ(Cell(list, 1, 1), QStringLiteral("接続中"));
    EXPECT_EQ(TextColour(list, 1, 1), QColor(255, 255, 0));
    ASSERT_GE(changed.count(), 1);
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal.at(0).value<QModelIndex>().row(), 1);
        EXPECT_EQ(signal.at(1).value<QModelIndex>().row(), 1);
    }
}

TEST(NodeList, RowsFollowTheConnectionsIdNotItsPlaceInMemory) {
    TestNode node{"me"};
    CCtrlMsgSockList& engine = node->theCtrlDownList;
    CCtrlMsgSock* old = engine.AddNode("10.0.0.1", 1, "old");
    EXPECT_EQ(CUIListCtrlMode::KeyOf(old->GetId()),
              static_cast<CListModel::ItemData>(old->GetId()));
    ShownNodes view(node);
    CUIListCtrlMode& list = view.list;
    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 1);
    const CListModel::ItemData oldKey = list.GetItemData(0);

    // The connection is freed and another one is made, quite possibly where
    // the first one lay: the old row goes and the new one gets its own row
    // and name.
    engine.RemoveAt(0);
    CCtrlMsgSock* fresh = engine.AddNode("10.0.0.2", 2, "new");
    EXPECT_NE(CUIListCtrlMode::KeyOf(fresh->GetId()), oldKey);
    list.Tick();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(SocketOf(node->theCtrlDownList, list, 0), fresh);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("new ( 10.0.0.2:2 )"));
}
