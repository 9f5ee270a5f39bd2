// The registered and connected nodes pages: each shows its node's list of
// control connections, filling the page, refreshed every second.
#include "app/CNodeActions.h"
#include "net/CCtrlMsgSockList.h"
#include "pages/CTabDlgCtrlDown.h"
#include "pages/CTabDlgCtrlUp.h"
#include "platform/Clock.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"
#include "ui/CMainFrame.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString Cell(const CListCtrlBase& list, int row, int column) {
    return list.Model()->data(list.Model()->index(row, column)).toString();
}

// A page set up as its half of the window does it: created as a child of a
// host widget that is shown.
template <class Page> struct HostedPage {
    HostedPage(CNode& node, CNodeActions& actions) : page(new Page(node, actions, &host)) {
        page->CreateModeless(&host);
        host.resize(500, 300);
        page->setGeometry(0, 0, 500, 300);
        host.show();
    }
    QWidget host;
    Page* page;
};

} // namespace

TEST(NodePages, EachPageShowsItsOwnListFillingThePage) {
    TestNode node{"me"};
    CNodeActions actions(*node);
    WriteBytes(node.Dir() / "Setting.ini",
               "[SET_SERVER]\r\nNICKNAME=me\r\n[LIST_CTRL_UP]\r\nLIST_WIDTH=100,20,\r\n");
    node->theCtrlDownList.AddNode("10.0.0.1", 100, "down");
    HostedPage<CTabDlgCtrlDown> down(*node, actions);
    HostedPage<CTabDlgCtrlUp> up(*node, actions);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&down.host));

    struct Expected {
        CTabBaseDialog* page;
        CUIListCtrlMode* list;
        const char* name;
        CCtrlMsgSockList* engine;
        int template_;
        const char* widths;
        int rows;
    };
    const Expected pages[] = {
        {down.page, &down.page->List(), "LIST_CTRL_DOWN", &node->theCtrlDownList, 118, "140,55,90,",
         1},
        {up.page, &up.page->List(), "LIST_CTRL_UP", &node->theCtrlUpList, 117, "100,20,90,", 0},
    };
    for (const Expected& e : pages) {
        EXPECT_EQ(e.list->GetListName(), e.name);
        EXPECT_EQ(e.page->TemplateId(), e.template_);
        EXPECT_EQ(e.list->GetColumnWidthsText(), e.widths);
        EXPECT_EQ(e.list->GetColumnCount(), 3);
        EXPECT_TRUE(e.list->RefreshTimer().isActive());
        EXPECT_EQ(e.list->RefreshTimer().interval(), 1000);
        EXPECT_EQ(e.list->GetItemCount(), e.rows) << e.name;
        EXPECT_TRUE(e.list->isVisible());
        // Below the row of buttons, the full width, to the bottom.
        EXPECT_EQ(e.list->geometry(), e.page->rect().adjusted(0, 28, 0, 0)) << e.name;
        EXPECT_EQ(e.page->Control(1004), e.list);
        ASSERT_NE(e.page->Button(1036), nullptr);
        EXPECT_EQ(e.page->Button(1036)->text(), QStringLiteral("設定"));
        EXPECT_EQ(e.page->Button(1036)->geometry().right(), e.page->width() - 17) << e.name;
    }
    EXPECT_EQ(Cell(down.page->List(), 0, 0), QStringLiteral("down ( 10.0.0.1:100 )"));

    // The list follows the page when the window resizes it.
    down.page->setGeometry(0, 0, 320, 180);
    PumpEvents(20);
    EXPECT_EQ(down.page->List().geometry(), down.page->rect().adjusted(0, 28, 0, 0));
    EXPECT_EQ(down.page->Button(1036)->geometry().right(), 320 - 17);
}

TEST(NodePages, ARegisteredNodeShowsConnectedOnBothSides) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    const int portB = b.Listen();
    ASSERT_GT(portB, 0);
    CNodeActions actionsA(*a);
    CNodeActions actionsB(*b);
    HostedPage<CTabDlgCtrlDown> down(*a, actionsA);
    HostedPage<CTabDlgCtrlUp> up(*b, actionsB);
    CUIListCtrlMode& registered = down.page->List();
    CUIListCtrlMode& connected = up.page->List();
    EXPECT_EQ(registered.GetItemCount(), 0);
    EXPECT_EQ(connected.GetItemCount(), 0);

    ASSERT_TRUE(actionsA.AddNode("127.0.0.1", portB, "bee").Succeeded());
    const QString name = QStringLiteral("bee ( 127.0.0.1:%1 )").arg(portB);
    registered.Tick();
    ASSERT_EQ(registered.GetItemCount(), 1);
    EXPECT_EQ(Cell(registered, 0, 0), name);
    EXPECT_EQ(Cell(registered, 0, 1), QString()) << "not connected yet";

    ASSERT_TRUE(actionsA.RequestLists(a->theCtrlDownList, 0).Succeeded());
    // The pages' refresh, ticked here rather than waited for.
    ASSERT_TRUE(WaitUntil([&] {
        registered.Tick();
        connected.Tick();
        return Cell(registered, 0, 1) == QStringLiteral("接続中") &&
               connected.GetItemCount() == 1 && Cell(connected, 0, 1) == QStringLiteral("接続中");
    }));
    EXPECT_EQ(Cell(registered, 0, 0), name);
    EXPECT_EQ(registered.GetSocket(0), a->theCtrlDownList.GetAt(0));
    EXPECT_EQ(connected.GetSocket(0), b->theCtrlUpList.GetAt(0));
    EXPECT_TRUE(Cell(connected, 0, 0).contains(QStringLiteral("127.0.0.1")));

    // A bad index is refused and shows nothing new.
    EXPECT_EQ(actionsA.RequestLists(a->theCtrlDownList, 5).code, OutcomeCode::NoSuchEntry);
    registered.Tick();
    EXPECT_EQ(registered.GetItemCount(), 1);
}

TEST(NodePages, TheRegisteredPagesTimersFollowTheEngineClock) {
    platform::ManualClock clock;
    TestNode node{"me"};
    const int port = node.Listen();
    ASSERT_GT(port, 0);
    CMainFrame frame(*node);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Nothing is shown until the page's first tick.
    EXPECT_EQ(frame.PaneText(1), "");
    clock.Advance(999);
    EXPECT_EQ(frame.PaneText(1), "");
    clock.Advance(1);
    EXPECT_EQ(frame.PaneText(1), QString("Port:%1").arg(port));
    EXPECT_EQ(frame.PaneText(2), "DL:   0 /   0K");
    EXPECT_EQ(frame.PaneText(3), "UL:   0 /   0K");

    // The timer repeats: the totals come back over whatever was shown.
    frame.ShowTransferStatus("a", "b", "c");
    clock.Advance(999);
    EXPECT_EQ(frame.PaneText(1), "a");
    clock.Advance(1);
    EXPECT_EQ(frame.PaneText(1), QString("Port:%1").arg(port));

    // A page outside the main window ticks without any window to update.
    CNodeActions actions(*node);
    HostedPage<CTabDlgCtrlDown> loose(*node, actions);
    clock.Advance(30000);
    EXPECT_EQ(frame.PaneText(2), "DL:   0 /   0K");
}
