// The registered and connected nodes pages: each shows its node's list of
// control connections, filling the page, refreshed every second; below the
// registered ones, the nodes nearby, registered through the node dialog.
#include "app/CNodeActions.h"
#include "net/CCtrlMsgSockList.h"
#include "net/CReceiveDownNodeSock.h"
#include "pages/CTabDlgCtrlDown.h"
#include "pages/CTabDlgCtrlUp.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/FakeResponder.h"
#include "support/NodeFixture.h"
#include "support/NodeProcess.h"
#include "support/TransferDriver.h"
#include "ui/CGetHost.h"
#include "ui/CListFilterEdit.h"
#include "ui/Language.h"
#include "ui/LinkOpener.h"
#include "ui/MessageSeam.h"
#include "window/CMainFrame.h"
#include "window/CTovrelViewClient.h"
#include "window/CTovrelViewServer.h"
#include "window/CTovrelWindowApp.h"
#include "window/FirstHour.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Reads a cell's display text through the list's model.
QString Cell(const CListCtrlBase& list, int row, int column) {
    return list.Model()->data(list.Model()->index(row, column)).toString();
}

// A page set up as its half of the window does it: created as a child of a
// host widget that is shown.
template <class Page> struct HostedPage {
    // The host is declared before the page, so it already exists when the page is created with it.
    // The page is made modeless under the host, both get 500 by 300, and showing the host shows
    // the page.
    explicit HostedPage(CNodeActions& actions) : page(new Page(actions, &host)) {
        page->CreateModeless(&host);
        host.resize(500, 300);
        page->setGeometry(0, 0, 500, 300);
        host.show();
    }
    QWidget host;
    Page* page;
};

// Message boxes answered with OK; their texts are kept.
struct Messages {
    // While an instance lives, every message box is answered OK and its text kept in the order
    // shown; the destructor removes the answerer, so each instance covers only its own scope.
    Messages() {
        ui::SetMessageAnswerer([this](const ui::MessageRequest& request) {
            texts.push_back(request.text);
            return QMessageBox::Ok;
        });
    }
    ~Messages() { ui::SetMessageAnswerer({}); }
    QStringList texts;
};

// Answers the next node dialog as a user does, for as long as it lives: notes
// what the dialog shows, types `host` and `nickname` over it, and clicks OK
// (or Cancel).
class NodeDialogAnswer {
public:
    // The click that opens the node dialog returns only once the dialog is answered, as the tests
    // check `answered` right after it, so the answer comes from a timer firing every 5 ms while
    // the dialog is open.
    NodeDialogAnswer(const QString& host, const QString& nickname, bool ok = true)
        : m_host(host), m_nickname(nickname), m_ok(ok) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Try(); });
        m_poll.start(5);
    }
    bool answered = false;
    QString shownHost;
    QString shownNickname;

private:
    // Ticks before the node dialog is the active modal widget do nothing; the first tick that
    // finds it stops polling, so one object answers one dialog.
    void Try() {
        auto* dialog = qobject_cast<CGetHost*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        m_poll.stop();
        // Read before typing, so tests can check what the dialog was filled with.
        shownHost = dialog->HostEdit()->text();
        shownNickname = dialog->NicknameEdit()->text();
        for (auto [edit, text] : {std::pair{dialog->HostEdit(), m_host},
                                  std::pair{dialog->NicknameEdit(), m_nickname}}) {
            // Ctrl+A then Delete clears whatever the field held, and the new text is typed into
            // the empty field.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
        // Set before the click, because the click ends the dialog.
        answered = true;
        QTest::mouseClick(m_ok ? dialog->OkButton() : dialog->CancelButton(), Qt::LeftButton);
    }

    QString m_host;
    QString m_nickname;
    bool m_ok;
    QTimer m_poll;
};

// Selects `rows` as a user does, with Ctrl held for each click.
void SelectRows(CListCtrlBase& list, const std::vector<int>& rows) {
    // The selection is cleared first, so afterwards it holds exactly `rows`; each click goes to
    // the centre of the row's cell in the viewport.
    list.clearSelection();
    for (int row : rows) {
        const QRect cell = list.visualRect(list.ViewIndex(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
}

// A row of HostList.txt.
std::string HostRow(const std::string& host, int port, const std::string& nickname) {
    return "\"" + host + "\",\"" + std::to_string(port) + "\",\"" + nickname + "\"\r\n";
}

// The context menu's item with command number `id`, or null.
QAction* MenuItem(QMenu& menu, int id) {
    // Matches on the number stored in each action's data and returns the first match.
    for (QAction* action : menu.actions()) {
        if (action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

// Texts and command numbers in menu order, so whole menus can be compared.
std::vector<std::pair<QString, int>> MenuItems(QMenu& menu) {
    std::vector<std::pair<QString, int>> items;
    for (QAction* action : menu.actions())
        items.emplace_back(action->text(), action->data().toInt());
    return items;
}

// The fetched or pushed list a node has loaded, or null.
CReceiveDownNodeSock* LoadedList(CNode& node) {
    // Looks through the node's list receivers for one whose data socket is a CReceiveDownNodeSock
    // with its list loaded, and returns the first such.
    for (CBaseSockOpe* ope : node.theListReceiveList) {
        auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
        if (receiver && receiver->IsListLoaded())
            return receiver;
    }
    return nullptr;
}

// Where the connected node named `nickname` is in `list`, or null.
CCtrlMsgSock* ByNickname(CCtrlMsgSockList& list, const std::string& nickname) {
    // The first connection whose peer reports that nickname.
    for (CCtrlMsgSock* conn : list) {
        if (conn->GetPeer().GetNickname() == nickname)
            return conn;
    }
    return nullptr;
}

// The connection of row `row` of `list`, found in `engine` by the row's id;
// null when the row or its connection is gone.
CCtrlMsgSock* SocketOf(CCtrlMsgSockList& engine, const CUIListCtrlMode& list, int row) {
    // Rows are matched to connections by id, not by position, so a reordered list still leads to
    // the right one.
    const NodeRow* shown = list.GetRow(row);
    if (!shown)
        return nullptr;
    for (CCtrlMsgSock* conn : engine) {
        if (conn->GetId() == shown->id)
            return conn;
    }
    return nullptr;
}

} // namespace

TEST(NodePages, EachPageShowsItsOwnListFillingThePage) {
    TestNode node{"me"};
    CNodeActions actions(*node);
    // Written before the pages are created; the up list then reports "100,20,90,", the two widths
    // from the file and 90 for the third column, while the down list keeps "140,55,90,".
    WriteBytes(node.Dir() / "Setting.ini",
               "[SET_SERVER]\r\nNICKNAME=me\r\n[LIST_CTRL_UP]\r\nLIST_WIDTH=100,20,\r\n");
    // Added straight to the engine's list before the page exists; the expected count of 1 shows
    // the page picks it up when created, before any tick.
    node->theCtrlDownList.AddNode("10.0.0.1", 100, "down");
    HostedPage<CTabDlgCtrlDown> down(actions);
    HostedPage<CTabDlgCtrlUp> up(actions);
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
        // Each list refreshes on a running one-second timer.
        EXPECT_TRUE(e.list->RefreshTimer().isActive());
        EXPECT_EQ(e.list->RefreshTimer().interval(), 1000);
        EXPECT_EQ(e.list->GetItemCount(), e.rows) << e.name;
        EXPECT_TRUE(e.list->isVisible());
        // Below the row of buttons and the quick filter field, the full
        // width, to the bottom.
        ASSERT_NE(e.page->QuickFilter(), nullptr);
        const QRect field = e.page->QuickFilter()->geometry();
        // The field sits at y 29, 4 pixels narrower than the page.
        EXPECT_EQ(field.top(), 29) << e.name;
        EXPECT_EQ(field.width(), e.page->width() - 4) << e.name;
        EXPECT_EQ(e.list->geometry(), e.page->rect().adjusted(0, field.bottom() + 2, 0, 0))
            << e.name;
        // Control 1004 is the list itself, and button 1036 carries the settings label with its
        // right edge at the page width minus 17.
        EXPECT_EQ(e.page->Control(1004), e.list);
        ASSERT_NE(e.page->Button(1036), nullptr);
        EXPECT_EQ(e.page->Button(1036)->text(), QStringLiteral("設定"));
        EXPECT_EQ(e.page->Button(1036)->geometry().right(), e.page->width() - 17) << e.name;
    }
    EXPECT_EQ(Cell(down.page->List(), 0, 0), QStringLiteral("down ( 10.0.0.1:100 )"));

    // The list follows the page when the window resizes it.
    down.page->setGeometry(0, 0, 320, 180);
    PumpEvents(20);
    // After resizing to 320 by 180 the field is 316 wide, the list still starts under it and fills
    // the rest, and the settings button's right edge is at 303.
    EXPECT_EQ(down.page->QuickFilter()->width(), 320 - 4);
    EXPECT_EQ(
        down.page->List().geometry(),
        down.page->rect().adjusted(0, down.page->QuickFilter()->geometry().bottom() + 2, 0, 0));
    EXPECT_EQ(down.page->Button(1036)->geometry().right(), 320 - 17);
    // The status text keeps 16 pixels from the settings button.
    EXPECT_EQ(down.page->Control(1021)->geometry().right(),
              down.page->Button(1036)->geometry().left() - 17);
}

// Node A registers B, then asks for lists; A's registered page and B's connected page both come to
// show the connection.
TEST(NodePages, ARegisteredNodeShowsConnectedOnBothSides) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    const int portB = b.Listen();
    ASSERT_GT(portB, 0);
    CNodeActions actionsA(*a);
    CNodeActions actionsB(*b);
    HostedPage<CTabDlgCtrlDown> down(actionsA);
    HostedPage<CTabDlgCtrlUp> up(actionsB);
    CUIListCtrlMode& registered = down.page->List();
    CUIListCtrlMode& connected = up.page->List();
    EXPECT_EQ(registered.GetItemCount(), 0);
    EXPECT_EQ(connected.GetItemCount(), 0);

    // A node added through the actions shows after one tick, with an empty second cell while
    // nothing is connected.
    ASSERT_TRUE(actionsA.Nodes().AddNode("127.0.0.1", portB, "bee").Succeeded());
    const QString name = QStringLiteral("bee ( 127.0.0.1:%1 )").arg(portB);
    registered.Tick();
    ASSERT_EQ(registered.GetItemCount(), 1);
    EXPECT_EQ(Cell(registered, 0, 0), name);
    EXPECT_EQ(Cell(registered, 0, 1), QString()) << "not connected yet";

    // Index 0 is the node just registered; asking for its lists is what opens the connection.
    ASSERT_TRUE(actionsA.Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    // The pages' refresh, ticked here rather than waited for.
    ASSERT_TRUE(WaitUntil([&] {
        registered.Tick();
        connected.Tick();
        return Cell(registered, 0, 1) == QStringLiteral("接続中") &&
               connected.GetItemCount() == 1 && Cell(connected, 0, 1) == QStringLiteral("接続中");
    }));
    EXPECT_EQ(Cell(registered, 0, 0), name);
    // Each shown row leads back to the one connection in its engine list.
    EXPECT_EQ(SocketOf(a->theCtrlDownList, registered, 0), a->theCtrlDownList.GetAt(0));
    EXPECT_EQ(SocketOf(b->theCtrlUpList, connected, 0), b->theCtrlUpList.GetAt(0));
    EXPECT_TRUE(Cell(connected, 0, 0).contains(QStringLiteral("127.0.0.1")));

    // A bad index is refused and shows nothing new.
    EXPECT_EQ(actionsA.Lists().RequestLists(NodeList::Registered, 5).code,
              OutcomeCode::NoSuchEntry);
    // A refused request leaves the registered list at its one row.
    registered.Tick();
    EXPECT_EQ(registered.GetItemCount(), 1);
}

// With a manual clock the page timers fire only when the clock is advanced, so the frame's panes
// change exactly at 1000 ms.
TEST(NodePages, TheRegisteredPagesTimersFollowTheEngineClock) {
    platform::ManualClock clock;
    TestNode node{"me"};
    const int port = node.Listen();
    ASSERT_GT(port, 0);
    CNodeActions frameActions(*node);
    CMainFrame frame(frameActions);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Nothing is shown until the page's first tick.
    EXPECT_EQ(frame.PaneText(1), "");
    // 999 ms is one short of the one-second interval, so the pane is still empty.
    clock.Advance(999);
    EXPECT_EQ(frame.PaneText(1), "");
    clock.Advance(1);
    EXPECT_EQ(frame.PaneText(1), QString("Port:%1").arg(port));
    EXPECT_EQ(frame.PaneText(2), "DL:   0 /   0K");
    EXPECT_EQ(frame.PaneText(3), "UL:   0 /   0K");

    // The timer repeats: the totals come back over whatever was shown.
    frame.ShowTransferStatus("a", "b", "c");
    // The next tick comes a full second after the previous one, so 999 ms later "a" is still
    // shown.
    clock.Advance(999);
    EXPECT_EQ(frame.PaneText(1), "a");
    clock.Advance(1);
    EXPECT_EQ(frame.PaneText(1), QString("Port:%1").arg(port));

    // A page outside the main window ticks without any window to update.
    CNodeActions actions(*node);
    // Hosted outside the frame with its own actions; 30 seconds of ticks run with it present, and
    // the frame's pane still shows the totals.
    HostedPage<CTabDlgCtrlDown> loose(actions);
    clock.Advance(30000);
    EXPECT_EQ(frame.PaneText(2), "DL:   0 /   0K");
}

// The add button opens the node dialog empty; the cases show which typed values add a node and
// which leave both lists alone.
TEST(NodePages, TheRegisteredPageAddsNodesThroughTheNodeDialog) {
    TestNode node{"me"};
    CNodeActions actions(*node);
    HostedPage<CTabDlgCtrlDown> down(actions);
    CTabDlgCtrlDown& page = *down.page;
    // Buttons and the menu item are checked by number; the list's context menu is the page's menu.
    EXPECT_EQ(page.Button(1023)->text(), QStringLiteral("ノード追加"));
    EXPECT_EQ(page.Button(1024)->text(), QStringLiteral("ノード削除"));
    EXPECT_EQ(page.Button(1025)->text(), QStringLiteral("ノード更新"));
    EXPECT_EQ(page.StatusText(), QStringLiteral("登録ノード数: 0"));
    EXPECT_EQ(page.List().ContextMenu(), &page.Menu());
    EXPECT_EQ(MenuItems(page.Menu()),
              (std::vector<std::pair<QString, int>>{{QStringLiteral("リスト取得"), 32780}}));

    struct Case {
        const char* typed;
        const char* nickname;
        bool ok;
        const char* message; // "" for none
        const char* row;     // the new row, or null when nothing is added
        int port;
    };
    // The cases cover a host with a port, a host with no colon, port 0, which is refused with a
    // message, and a cancelled dialog.
    const Case cases[] = {
        {"127.0.0.1:2000", "bee", true, "", "bee ( 127.0.0.1:2000 )", 2000},
        // Without a colon the port reads -1, which is not 0.
        {"nodehost", "plain", true, "", "plain ( nodehost:-1 )", -1},
        {"10.0.0.3:0", "zero", true, "Port0なので追加できません", nullptr, 0},
        {"10.0.0.4:400", "cancelled", false, "", nullptr, 0},
    };
    // Counts the nodes added so far; after every case both the engine list and the page must have
    // this many.
    std::size_t rows = 0;
    for (const Case& c : cases) {
        // Both are made anew for each case, so the message texts seen belong to that case alone
        // and the answer serves one dialog.
        Messages messages;
        NodeDialogAnswer answer(QString::fromUtf8(c.typed), QString::fromUtf8(c.nickname), c.ok);
        QTest::mouseClick(page.Button(1023), Qt::LeftButton);
        ASSERT_TRUE(answer.answered) << c.typed;
        EXPECT_EQ(answer.shownHost, QString()) << "the dialog starts empty";
        EXPECT_EQ(answer.shownNickname, QString());
        if (*c.message)
            EXPECT_EQ(messages.texts, QStringList{QString::fromUtf8(c.message)}) << c.typed;
        else
            EXPECT_TRUE(messages.texts.isEmpty()) << c.typed;
        if (c.row) {
            ++rows;
            ASSERT_EQ(node->theCtrlDownList.GetSize(), rows);
            EXPECT_EQ(node->theCtrlDownList.GetAt(rows - 1)->GetPeer().GetPort(), c.port);
            // Adding only registers the node; it is not connected.
            EXPECT_FALSE(node->theCtrlDownList.GetAt(rows - 1)->IsOpen()) << "nothing connects";
            ASSERT_EQ(page.List().GetItemCount(), static_cast<int>(rows)) << "shown at once";
            EXPECT_EQ(Cell(page.List(), static_cast<int>(rows) - 1, 0), QString::fromUtf8(c.row));
        }
        EXPECT_EQ(node->theCtrlDownList.GetSize(), rows) << c.typed;
        EXPECT_EQ(page.List().GetItemCount(), static_cast<int>(rows)) << c.typed;
    }
    // Only the two added nodes are saved, the port -1 one included, in the order added.
    EXPECT_EQ(ReadBytes(node.Dir() / "HostList.txt"),
              HostRow("127.0.0.1", 2000, "bee") + HostRow("nodehost", -1, "plain"));
}

// With rows 1, 2 and 3 selected, delete removes row 1 only; the others keep their connections and
// the saved list loses just that node.
TEST(NodePages, DeletingWithThreeSelectedDeletesOnlyTheFirst) {
    TestNode node{"me"};
    CNodeActions actions(*node);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(
            actions.Nodes()
                .AddNode("10.0.0." + std::to_string(i + 1), 100 * (i + 1), "n" + std::to_string(i))
                .Succeeded());
    }
    HostedPage<CTabDlgCtrlDown> down(actions);
    CUIListCtrlMode& list = down.page->List();
    ASSERT_EQ(list.GetItemCount(), 4);

    // Nothing selected: nothing happens.
    QTest::mouseClick(down.page->Button(1024), Qt::LeftButton);
    EXPECT_EQ(list.GetItemCount(), 4);

    SelectRows(list, {1, 2, 3});
    ASSERT_EQ(list.GetSelectedIndices(), (std::vector<int>{1, 2, 3}));
    // Taken before the click so its state can be read once its row is gone.
    CCtrlMsgSock* first = SocketOf(node->theCtrlDownList, list, 1);
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(down.page->Button(1024), Qt::LeftButton);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("n0 ( 10.0.0.1:100 )"));
    EXPECT_EQ(Cell(list, 1, 0), QStringLiteral("n2 ( 10.0.0.3:300 )"));
    EXPECT_EQ(Cell(list, 2, 0), QStringLiteral("n3 ( 10.0.0.4:400 )"));
    EXPECT_EQ(first->GetState(), -1) << "let go; the engine's list deletes it at its next Add";
    // Each remaining row still maps to a connection that was not let go.
    for (int row = 0; row < 3; ++row)
        EXPECT_NE(SocketOf(node->theCtrlDownList, list, row)->GetState(), -1);
    EXPECT_EQ(ReadBytes(node.Dir() / "HostList.txt"), HostRow("10.0.0.1", 100, "n0") +
                                                          HostRow("10.0.0.3", 300, "n2") +
                                                          HostRow("10.0.0.4", 400, "n3"));
}

// Update fills the dialog from the first selected row and takes port 0, which adding refuses;
// loading the saved list again leaves that node out.
TEST(NodePages, UpdatingANodeEditsTheFirstSelectedOneWithoutAPortCheck) {
    TestNode node{"me"};
    CNodeActions actions(*node);
    ASSERT_TRUE(actions.Nodes().AddNode("10.0.0.1", 100, "old").Succeeded());
    ASSERT_TRUE(actions.Nodes().AddNode("10.0.0.2", 200, "other").Succeeded());
    HostedPage<CTabDlgCtrlDown> down(actions);
    CUIListCtrlMode& list = down.page->List();
    Messages messages;

    {
        // Nothing selected: no dialog.
        NodeDialogAnswer answer(QStringLiteral("x:1"), QStringLiteral("y"));
        QTest::mouseClick(down.page->Button(1025), Qt::LeftButton);
        EXPECT_FALSE(answer.answered);
    }
    // Rows 0 and 1 are selected; the dialog works on row 0.
    SelectRows(list, {0, 1});
    {
        NodeDialogAnswer answer(QStringLiteral("x:1"), QStringLiteral("y"), false);
        QTest::mouseClick(down.page->Button(1025), Qt::LeftButton);
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.shownHost, QStringLiteral("10.0.0.1:100")) << "filled with the node";
        EXPECT_EQ(answer.shownNickname, QStringLiteral("old"));
        EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("old ( 10.0.0.1:100 )")) << "cancelled";
    }
    {
        NodeDialogAnswer answer(QStringLiteral("10.0.0.9:0"), QStringLiteral("zed"));
        QTest::mouseClick(down.page->Button(1025), Qt::LeftButton);
        ASSERT_TRUE(answer.answered);
    }
    // No message box: update takes port 0 where add refused it.
    EXPECT_TRUE(messages.texts.isEmpty()) << "port 0 is taken here";
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("zed ( 10.0.0.9:0 )"));
    // Only the first selected row changed.
    EXPECT_EQ(Cell(list, 1, 0), QStringLiteral("other ( 10.0.0.2:200 )"));
    const CConnectIPData peer = node->theCtrlDownList.GetAt(0)->GetPeer();
    EXPECT_EQ(peer.GetHost(), "10.0.0.9");
    EXPECT_EQ(peer.GetPort(), 0);
    EXPECT_EQ(peer.GetNickname(), "zed");

    // The next start leaves the port-0 node out.
    CNode again(node.Dir().Path(), TestServices());
    // A second node on the same folder loads the saved host list; of the two nodes only "other"
    // comes back.
    again.theCtrlDownList.LoadHostList();
    ASSERT_EQ(again.theCtrlDownList.GetSize(), 1u);
    EXPECT_EQ(again.theCtrlDownList.GetAt(0)->GetPeer().GetNickname(), "other");
}

// Each node shares a folder holding one file named after its own nickname. After A registers B
// through the dialog and asks for lists from the menu, each node ends up with the other's file.
TEST(NodePages, ListsAskedForFromTheMenuArriveOnBothNodes) {
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    a.Listen();
    const int portB = b.Listen();
    ASSERT_GT(portB, 0);
    for (TestNode* n : {&a, &b}) {
        const std::string share = n->Dir() / "share";
        MakeDirs(share);
        // "from-nodeA.txt" and "from-nodeB.txt" let each side's list be told apart.
        WriteBytes(share + "/from-" + (*n)->theIniFileData.Server().GetNickName() + ".txt", "xyz");
        ShareFolder(**n, share);
    }
    CNodeActions actionsA(*a);
    HostedPage<CTabDlgCtrlDown> down(actionsA);
    CUIListCtrlMode& list = down.page->List();
    {
        NodeDialogAnswer answer(QStringLiteral("127.0.0.1:%1").arg(portB), QStringLiteral("bee"));
        QTest::mouseClick(down.page->Button(1023), Qt::LeftButton);
        ASSERT_TRUE(answer.answered);
    }
    ASSERT_EQ(list.GetItemCount(), 1);
    // The menu item acts on the selected rows, so the only row is selected first.
    SelectRows(list, {0});
    QAction* getList = MenuItem(down.page->Menu(), 32780);
    ASSERT_NE(getList, nullptr);
    getList->trigger();

    TransferDriver driver;
    // Drives the event loop until both nodes hold a loaded list.
    ASSERT_TRUE(driver.RunUntil([&] { return LoadedList(*a) && LoadedList(*b); }));
    ASSERT_EQ(LoadedList(*a)->GetNodeList().size(), 1u);
    // The first field of the first entry is the file name.
    EXPECT_EQ(LoadedList(*a)->GetNodeList()[0][0], "from-nodeB.txt");
    ASSERT_EQ(LoadedList(*b)->GetNodeList().size(), 1u);
    EXPECT_EQ(LoadedList(*b)->GetNodeList()[0][0], "from-nodeA.txt");
    list.Tick();
    // After the exchange the registered row shows the connected state text.
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("接続中"));
}

// Three nodes: "bee" matches the full-width nickname and a host name, and the hiragana "びー" the
// katakana nickname; the menu and the delete button then act on shown rows only.
TEST(NodePages, TheQuickFilterNarrowsTheNodesAndTheMenuAsksOnlyThoseShown) {
    TestNode node{"me"};
    // The names are never looked up while the test holds the lookups:
    // nothing leaves the machine.
    node.Resolver().Hold(true);
    CNodeActions actions(*node);
    const struct {
        const char* host;
        const char* nickname;
    } nodes[] = {{"bee.test", "ビー"}, {"wasp.test", "wasp"}, {"hornet.test", "ＢＥＥ２"}};
    for (const auto& n : nodes)
        ASSERT_TRUE(actions.Nodes().AddNode(n.host, 100, platform::Cp932(n.nickname)).Succeeded());
    HostedPage<CTabDlgCtrlDown> down(actions);
    CUIListCtrlMode& list = down.page->List();
    ASSERT_EQ(list.GetItemCount(), 3);

    // "bee" finds the full-width nickname and the host name; "びー" the
    // katakana nickname.
    down.page->QuickFilter()->setText(QStringLiteral("bee"));
    EXPECT_EQ(list.VisibleCount(), 2);
    down.page->QuickFilter()->setText(QStringLiteral("びー"));
    EXPECT_EQ(list.VisibleCount(), 1);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("ビー ( bee.test:100 )"));
    down.page->QuickFilter()->setText(QStringLiteral("bee"));
    ASSERT_EQ(list.VisibleCount(), 2);
    // The status counts every registered node, not just those shown.
    EXPECT_EQ(down.page->StatusText(), QStringLiteral("登録ノード数: 3")) << "the count is all";

    // Every node shown selected, then "リスト取得": those two are asked.
    list.setFocus();
    // Ctrl+A selects every shown row, so only the two matching hosts are asked for; wasp.test,
    // hidden by the filter, is not.
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    MenuItem(down.page->Menu(), 32780)->trigger();
    EXPECT_TRUE(actions.Lists().TakeRequest("bee.test"));
    EXPECT_TRUE(actions.Lists().TakeRequest("hornet.test"));
    EXPECT_FALSE(actions.Lists().TakeRequest("wasp.test")) << "hidden: not asked";

    // "ノード削除" takes the first selected node shown.
    QTest::mouseClick(down.page->Button(1024), Qt::LeftButton);
    EXPECT_EQ(list.GetItemCount(), 2);
    // Escape clears the filter: the rows left are wasp and ＢＥＥ２, so the deleted one was the first
    // shown row, bee.test.
    QTest::keyClick(down.page->QuickFilter(), Qt::Key_Escape);
    ASSERT_EQ(list.VisibleCount(), 2);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("wasp ( wasp.test:100 )"));
    EXPECT_EQ(Cell(list, 1, 0), QStringLiteral("ＢＥＥ２ ( hornet.test:100 )"));
}

// A receives connections from B and C; C's port-0 flag makes it report port 0, so adding both from
// A's connected page adds B and refuses C with one message.
TEST(NodePages, TheConnectedPageRegistersConnectedNodesButNotPortZeroOnes) {
    TestNode a{"nodeA"};
    const int portA = a.Listen();
    TestNode b{"nodeB"};
    const int portB = b.Listen();
    TestNode c{"nodeC"};
    // Set before Hub().Start(), as the toggle tests below also do.
    c->theIniFileData.Server().SetPort0(1);
    c->Hub().Start();
    CNodeActions actionsA(*a);
    HostedPage<CTabDlgCtrlUp> up(actionsA);
    CUIListCtrlMode& list = up.page->List();
    EXPECT_EQ(MenuItems(up.page->Menu()),
              (std::vector<std::pair<QString, int>>{{QStringLiteral("追加する"), 32778},
                                                    {QStringLiteral("リスト取得"), 32780}}));
    EXPECT_EQ(list.ContextMenu(), &up.page->Menu());

    // B and C each register A, and Refresh connects them.
    for (TestNode* n : {&b, &c})
        ASSERT_TRUE((*n)->theCtrlDownList.AddNode("127.0.0.1", portA, "a")->Refresh());
    // Waits until A's connected list has both rows and the two connections report portB and 0.
    ASSERT_TRUE(WaitUntil([&] {
        list.Tick();
        CCtrlMsgSock* fromB = ByNickname(a->theCtrlUpList, "nodeB");
        CCtrlMsgSock* fromC = ByNickname(a->theCtrlUpList, "nodeC");
        return list.GetItemCount() == 2 && fromB && fromB->GetPeer().GetPort() == portB && fromC &&
               fromC->GetPeer().GetPort() == 0;
    }));

    Messages messages;
    // Both rows are selected before the add item is triggered.
    SelectRows(list, {0, 1});
    QAction* add = MenuItem(up.page->Menu(), 32778);
    ASSERT_NE(add, nullptr);
    add->trigger();
    // One message, for C's row, naming its host; nothing is added for it.
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral("127.0.0.1\nポート0なので追加できません")});
    ASSERT_EQ(a->theCtrlDownList.GetSize(), 1u);
    const CConnectIPData peer = a->theCtrlDownList.GetAt(0)->GetPeer();
    EXPECT_EQ(peer.GetHost(), "127.0.0.1");
    EXPECT_EQ(peer.GetPort(), portB);
    EXPECT_EQ(peer.GetNickname(), "nodeB");
    // Only B is saved, with the port and nickname it reported.
    EXPECT_EQ(ReadBytes(a.Dir() / "HostList.txt"), HostRow("127.0.0.1", portB, "nodeB"));
    EXPECT_EQ(list.GetItemCount(), 2) << "the connected nodes stay";
}

// The toggle starts off; switching it on listens on a port the system picks, and switching it off
// stops listening without closing connections already accepted.
TEST(NodePages, TheListenToggleSwitchesListeningOnAndOff) {
    TestNode a{"nodeA"};
    // With the port-0 flag the own port reads 0: the system chooses one.
    a->theIniFileData.Server().SetPort0(1);
    a->Hub().Start();
    CNodeActions actions(*a);
    HostedPage<CTabDlgCtrlUp> up(actions);
    CTabDlgCtrlUp& page = *up.page;
    QAbstractButton* box = page.Button(1017);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("接続待ち"));
    // Off at start, with Toggle() 0; on this page button 1024 carries its own label.
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(page.Toggle(), 0);
    EXPECT_EQ(page.Button(1024)->text(), QStringLiteral("消去"));
    EXPECT_EQ(page.StatusText(), QStringLiteral("接続ノード数: 0"));

    Messages messages;
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral("接続中"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(page.Toggle(), 1);
    ASSERT_TRUE(actions.Nodes().IsListening());
    // With the port-0 flag the system chose the port, so it is above 0 once listening.
    const int port = a->theListenSock.LocalPort();
    ASSERT_GT(port, 0);

    // A node connects while the page listens, and stays when it stops.
    TestNode b{"nodeB"};
    b.Listen();
    ASSERT_TRUE(b->theCtrlDownList.AddNode("127.0.0.1", port, "a")->Refresh());
    ASSERT_TRUE(WaitUntil([&] {
        page.List().Tick();
        // Waits until B's connection has been accepted and shows as a row.
        return page.List().GetItemCount() == 1 && a->theCtrlUpList.GetAt(0)->IsOpen();
    }));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral("接続待ち"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(page.Toggle(), 0);
    EXPECT_FALSE(actions.Nodes().IsListening());
    EXPECT_TRUE(a->theCtrlUpList.GetAt(0)->IsOpen()) << "accepted connections stay";
    // The pump and tick show the row stays after listening stops.
    PumpEvents(20);
    page.List().Tick();
    EXPECT_EQ(page.List().GetItemCount(), 1);
    EXPECT_TRUE(messages.texts.isEmpty());
}

// A click, the Space key and an accessibility client's toggle action (what a
// screen reader user triggers) all switch listening; the box, its text and
// the node never disagree.
TEST(NodePages, EveryWayOfSwitchingTheListenToggleSwitchesListening) {
    // Each way runs on a fresh node and presses twice: the first press turns listening on, the
    // second off, and after each the box, its text, Toggle() and the node must agree.
    const struct {
        const char* way;
        std::function<void(QAbstractButton*)> press;
    } ways[] = {
        {"mouse", [](QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton); }},
        {"space",
         [](QAbstractButton* box) {
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Space);
         }},
        {"accessible toggle",
         [](QAbstractButton* box) {
             // The lambdas return void, so they can use the ASSERT macros; a failed one returns
             // from the lambda, not from the test.
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
             ASSERT_NE(accessible, nullptr);
             QAccessibleActionInterface* actions = accessible->actionInterface();
             ASSERT_NE(actions, nullptr);
             ASSERT_TRUE(
                 actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
             actions->doAction(QAccessibleActionInterface::toggleAction());
         }},
    };
    for (const auto& way : ways) {
        // SCOPED_TRACE labels every failure inside the loop with the way being tried.
        SCOPED_TRACE(way.way);
        TestNode a{"nodeA"};
        a->theIniFileData.Server().SetPort0(1);
        a->Hub().Start();
        CNodeActions actions(*a);
        HostedPage<CTabDlgCtrlUp> up(actions);
        QAbstractButton* box = up.page->Button(CTabBaseDialog::kIdListenToggle);
        ASSERT_NE(box, nullptr);
        Messages messages;
        for (bool on : {true, false}) {
            way.press(box);
            // Lets whatever the press queued be handled before the state is read.
            PumpEvents(20);
            EXPECT_EQ(box->isChecked(), on);
            EXPECT_EQ(box->text(), on ? QStringLiteral("接続中") : QStringLiteral("接続待ち"));
            EXPECT_EQ(up.page->Toggle(), on ? 1 : 0);
            EXPECT_EQ(actions.Nodes().IsListening(), on);
        }
        EXPECT_TRUE(messages.texts.isEmpty());
    }
}

// A port that cannot be listened on says why, and the toggle returns to off
// whichever way it was switched.
TEST(NodePages, ListeningOnAPortInUseFailsSaysWhyAndTheToggleReturnsToOff) {
    // B holds the port A is then told to use, so A's listening fails.
    TestNode b{"nodeB"};
    const int taken = b.Listen();
    ASSERT_GT(taken, 0);
    for (bool accessible : {false, true}) {
        SCOPED_TRACE(accessible ? "accessible toggle" : "mouse");
        TestNode a{"nodeA"};
        a->theIniFileData.Server().SetFilePort(taken);
        a->Hub().Start();
        CNodeActions actions(*a);
        HostedPage<CTabDlgCtrlUp> up(actions);
        QAbstractButton* box = up.page->Button(CTabBaseDialog::kIdListenToggle);
        Messages messages;
        // toggle() flips the checked state directly, without mouse events; the other branch
        // clicks.
        if (accessible)
            box->toggle();
        else
            QTest::mouseClick(box, Qt::LeftButton);
        // One message naming the port; the toggle, its text and the node are then all back to off.
        EXPECT_EQ(messages.texts,
                  QStringList{QStringLiteral(
                                  "サーバファイル待ち失敗\nポート%1は他のプログラムが使っています")
                                  .arg(taken)});
        EXPECT_EQ(box->text(), QStringLiteral("接続待ち"));
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(up.page->Toggle(), 0);
        EXPECT_FALSE(actions.Nodes().IsListening());
    }
}

// B connects to A by registering it, and C by registering it and asking for lists. C's connection
// then closes; clearing removes its row though only B's is selected, and B's connection stays
// open.
TEST(NodePages, ClearingTheConnectedPageLeavesEveryOpenConnection) {
    TestNode a{"nodeA"};
    const int portA = a.Listen();
    TestNode b{"nodeB"};
    TestNode c{"nodeC"};
    b.Listen();
    c.Listen();
    CNodeActions actionsA(*a);
    CNodeActions actionsC(*c);
    HostedPage<CTabDlgCtrlUp> up(actionsA);
    CUIListCtrlMode& list = up.page->List();
    ASSERT_TRUE(b->theCtrlDownList.AddNode("127.0.0.1", portA, "a")->Refresh());
    ASSERT_TRUE(actionsC.Nodes().AddNode("127.0.0.1", portA, "a").Succeeded());
    ASSERT_TRUE(actionsC.Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(WaitUntil([&] {
        list.Tick();
        return list.GetItemCount() == 2 && ByNickname(a->theCtrlUpList, "nodeB") &&
               ByNickname(a->theCtrlUpList, "nodeC");
    }));
    // Found by nickname, since the rows' order is not fixed.
    CCtrlMsgSock* fromB = ByNickname(a->theCtrlUpList, "nodeB");
    CCtrlMsgSock* fromC = ByNickname(a->theCtrlUpList, "nodeC");

    // C deletes its registered node: its connection to A closes.
    ASSERT_TRUE(actionsC.Nodes().DeleteNode(0).Succeeded());
    // Waits until A sees C's connection closed.
    ASSERT_TRUE(WaitUntil([&] { return !fromC->IsOpen(); }));
    list.Tick();
    EXPECT_EQ(list.GetItemCount(), 2) << "a closed connection stays until cleared";

    // Only the open one selected: the closed one goes all the same.
    SelectRows(list, {list.FindItemByData(CUIListCtrlMode::KeyOf(fromB->GetId()))});
    // Only B's row, found by the key of its id, is selected before clearing.
    QTest::mouseClick(up.page->Button(1024), Qt::LeftButton);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(SocketOf(a->theCtrlUpList, list, 0), fromB);
    EXPECT_TRUE(fromB->IsOpen());
    // C's connection is let go, state -1, while B's stays open and is the only row left.
    EXPECT_EQ(fromC->GetState(), -1);
    EXPECT_EQ(up.page->StatusText(), QStringLiteral("接続ノード数: 1"));
}

// The status texts change only on the page's one-second tick; a list Tick alone leaves the count
// as it was.
TEST(NodePages, TheCountsFollowTheListsOnEveryTick) {
    platform::ManualClock clock;
    TestNode node{"me"};
    CNodeActions actions(*node);
    HostedPage<CTabDlgCtrlDown> down(actions);
    HostedPage<CTabDlgCtrlUp> up(actions);
    EXPECT_EQ(down.page->StatusText(), QStringLiteral("登録ノード数: 0"));
    EXPECT_EQ(up.page->StatusText(), QStringLiteral("接続ノード数: 0"));

    ASSERT_TRUE(actions.Nodes().AddNode("10.0.0.1", 1, "one").Succeeded());
    ASSERT_TRUE(actions.Nodes().AddNode("10.0.0.2", 2, "two").Succeeded());
    // Refreshes the rows only; the count shown stays 0 until the clock reaches 1000 ms.
    down.page->List().Tick();
    clock.Advance(999);
    EXPECT_EQ(down.page->StatusText(), QStringLiteral("登録ノード数: 0"));
    clock.Advance(1);
    EXPECT_EQ(down.page->StatusText(), QStringLiteral("登録ノード数: 2"));

    ASSERT_TRUE(actions.Nodes().DeleteNode(0).Succeeded());
    down.page->List().Tick();
    clock.Advance(29000); // the 30-second tick comes with the 30th one-second tick
    EXPECT_EQ(down.page->StatusText(), QStringLiteral("登録ノード数: 1"));
    EXPECT_EQ(up.page->StatusText(), QStringLiteral("接続ノード数: 0"));
}

// The same folder is opened three times: what the first window registers and switches on is in the
// files afterwards, the second start listens on the configured port and is switched off, and the
// third starts with listening off.
TEST(NodePages, RegisteredNodesAndTheListenToggleSurviveARestart) {
    TempFolder dir;
    const int port = FreePort();
    WriteBytes(dir / "Setting.ini",
               "[SET_SERVER]\r\nNICKNAME=me\r\nFILE_PORT=" + std::to_string(port) + "\r\n");
    Messages messages;
    // Builds a whole window as the fixture does, node, actions and frame in that order, and
    // releases them in reverse in its destructor. Each block's window is gone before the files are
    // read.
    struct Window {
        explicit Window(const std::string& folder)
            : node(std::make_unique<CNode>(folder, TestServices())),
              actions(std::make_unique<CNodeActions>(*node)),
              frame(std::make_unique<CMainFrame>(*actions)) {
            frame->Start();
            frame->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
            PumpEvents(20);
            // The pages are found as page 0 of each half.
            down = dynamic_cast<CTabDlgCtrlDown*>(frame->ClientView().Pages().GetAt(0));
            up = dynamic_cast<CTabDlgCtrlUp*>(frame->ServerView().Pages().GetAt(0));
        }
        ~Window() {
            frame.reset();
            actions.reset();
            node.reset();
        }
        std::unique_ptr<CNode> node;
        std::unique_ptr<CNodeActions> actions;
        std::unique_ptr<CMainFrame> frame;
        CTabDlgCtrlDown* down = nullptr;
        CTabDlgCtrlUp* up = nullptr;
    };

    {
        Window w(dir.Path());
        ASSERT_NE(w.down, nullptr);
        ASSERT_NE(w.up, nullptr);
        EXPECT_EQ(w.up->Button(1017)->text(), QStringLiteral("接続待ち"));
        // Nothing in the settings switches listening on, so the first start does not listen.
        EXPECT_FALSE(w.node->theListenSock.IsOpen());
        NodeDialogAnswer answer(QStringLiteral("10.0.0.5:500"), QStringLiteral("five"));
        QTest::mouseClick(w.down->Button(1023), Qt::LeftButton);
        ASSERT_TRUE(answer.answered);
        QTest::mouseClick(w.up->Button(1017), Qt::LeftButton);
        ASSERT_EQ(w.up->Button(1017)->text(), QStringLiteral("接続中"));
    }
    // Read after the first window is destroyed: the node added through the dialog is in
    // HostList.txt and the toggle's state in Setting.ini.
    EXPECT_EQ(ReadBytes(dir / "HostList.txt"), HostRow("10.0.0.5", 500, "five"));
    EXPECT_NE(ReadBytes(dir / "Setting.ini").find("INTICNT=1"), std::string::npos);
    {
        Window w(dir.Path());
        EXPECT_EQ(w.up->Toggle(), 1);
        EXPECT_EQ(w.up->Button(1017)->text(), QStringLiteral("接続中"));
        EXPECT_TRUE(w.up->Button(1017)->isChecked());
        // The second start listens at once, on the FILE_PORT from the settings.
        EXPECT_EQ(w.node->theListenSock.LocalPort(), port);
        w.down->List().Tick();
        ASSERT_EQ(w.down->List().GetItemCount(), 1);
        EXPECT_EQ(Cell(w.down->List(), 0, 0), QStringLiteral("five ( 10.0.0.5:500 )"));
        // Switched off here, so the third start begins with listening off.
        QTest::mouseClick(w.up->Button(1017), Qt::LeftButton);
        EXPECT_EQ(w.up->Button(1017)->text(), QStringLiteral("接続待ち"));
    }
    {
        Window w(dir.Path());
        EXPECT_EQ(w.up->Toggle(), 0);
        EXPECT_EQ(w.up->Button(1017)->text(), QStringLiteral("接続待ち"));
        EXPECT_FALSE(w.node->theListenSock.IsOpen());
    }
    // No message box in any of the three starts.
    EXPECT_TRUE(messages.texts.isEmpty());
}

namespace {

// The list row of the node nearby whose nickname reads `nickname`, or -1.
int NearbyRowOf(const ui::NearbyList& list, const QString& nickname) {
    // Scans every row's nickname cell; -1 when none matches.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (Cell(list, row, ui::NearbyList::kColumnNickname) == nickname)
            return row;
    }
    return -1;
}

} // namespace

// The section follows the responder: rows as it reports them, refreshed each
// second, and where it cannot be reached a quiet line instead of the list,
// with no message box; the registered nodes keep the rest of the page.
TEST(NodePages, TheNodesNearbyShowBelowTheRegisteredOnesOrAQuietLine) {
    // The manual clock drives the nearby list's one-second refresh.
    platform::ManualClock clock;
    FakeResponder::Shared fake; // outlives the node's actions, which hold the responder
    TestNode node{"me"};
    CNodeActions actions(*node);
    ASSERT_TRUE(actions.Nodes().AddNode("192.168.1.8", 4200, "gamma").Succeeded());
    // The fake shares its state with `fake`, through which the test plays the responder's events.
    actions.Nearby().UseResponder(std::make_unique<FakeResponder>(fake));
    Messages messages;
    HostedPage<CTabDlgCtrlDown> down(actions);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&down.host));
    ui::NearbyList& nearby = down.page->NearbyList();
    // Asked for, no answer yet: an empty list under its title.
    actions.Nearby().Start();
    ASSERT_TRUE(fake.started);
    // Shows the section: an empty list and no note, under the registered list and reaching the
    // page's bottom.
    down.page->ShowNearby();
    EXPECT_TRUE(nearby.isVisible());
    EXPECT_FALSE(down.page->NearbyNote()->isVisible());
    EXPECT_EQ(nearby.GetItemCount(), 0);
    EXPECT_LT(down.page->List().geometry().bottom(), nearby.geometry().top());
    EXPECT_EQ(nearby.geometry().bottom(), down.page->rect().bottom());

    // Running state, then two resolved services: Beta carries a nick entry, so its row reads ベータ,
    // while Gamma has none and shows its name. One second later both rows appear.
    fake.events.state(nearby::Responder::State::Running, "");
    fake.events.resolved({2, 0, "Beta"}, FakeResolution("Beta", "192.168.1.7", 4100,
                                                        {"nick=ベータ", "version=1.02"}));
    fake.events.resolved({2, 0, "Gamma"}, FakeResolution("Gamma", "192.168.1.8", 4200));
    clock.Advance(1000);
    ASSERT_EQ(nearby.GetItemCount(), 2);
    const int beta = NearbyRowOf(nearby, QStringLiteral("ベータ"));
    const int gamma = NearbyRowOf(nearby, QStringLiteral("Gamma"));
    ASSERT_GE(beta, 0);
    ASSERT_GE(gamma, 0);
    EXPECT_EQ(Cell(nearby, beta, ui::NearbyList::kColumnAddress), QStringLiteral("192.168.1.7"));
    EXPECT_EQ(Cell(nearby, beta, ui::NearbyList::kColumnPort), QStringLiteral("4100"));
    EXPECT_EQ(Cell(nearby, beta, ui::NearbyList::kColumnState), QString());
    EXPECT_EQ(Cell(nearby, gamma, ui::NearbyList::kColumnState), QStringLiteral("登録済"))
        << "a registered node has its host and port";
    // Nothing chosen, or a node registered already: nothing to register.
    EXPECT_FALSE(down.page->RegisterNearbyButton()->isEnabled());
    SelectRows(nearby, {gamma});
    EXPECT_FALSE(down.page->RegisterNearbyButton()->isEnabled());
    // Only a node not yet registered enables the register button.
    SelectRows(nearby, {beta});
    EXPECT_TRUE(down.page->RegisterNearbyButton()->isEnabled());

    // A node goes; the one chosen keeps its row and stays chosen.
    fake.events.removed({2, 0, "Gamma"});
    clock.Advance(1000);
    ASSERT_EQ(nearby.GetItemCount(), 1);
    ASSERT_NE(nearby.SelectedRow(), nullptr);
    // The selection follows the node, not the row number.
    EXPECT_EQ(nearby.SelectedRow()->name, "Beta");

    // The responder goes: the quiet line in place of the list, and the
    // registered nodes take the page down to its bottom.
    const int before = down.page->List().geometry().bottom();
    // The reason passed with the state becomes the note's tooltip and is named in its text.
    fake.events.state(nearby::Responder::State::Unavailable, "avahi-daemon is not running");
    clock.Advance(1000);
    EXPECT_FALSE(nearby.isVisible());
    EXPECT_FALSE(down.page->RegisterNearbyButton()->isVisible());
    ASSERT_TRUE(down.page->NearbyNote()->isVisible());
    EXPECT_EQ(down.page->NearbyNote()->text(),
              QStringLiteral("近くのノードは見つけられません (avahi-daemon に届きません)"));
    EXPECT_EQ(down.page->NearbyNote()->toolTip(), QStringLiteral("avahi-daemon is not running"));
    EXPECT_GT(down.page->List().geometry().bottom(), before);
    EXPECT_GT(down.page->NearbyNote()->geometry().top(), down.page->List().geometry().bottom());
    // The responder failing shows no message box.
    EXPECT_TRUE(messages.texts.isEmpty());

    // Back again: the list returns with what the responder sees.
    fake.events.state(nearby::Responder::State::Running, "");
    fake.events.resolved({2, 0, "Beta"}, FakeResolution("Beta", "192.168.1.7", 4100));
    clock.Advance(1000);
    EXPECT_TRUE(nearby.isVisible());
    EXPECT_FALSE(down.page->NearbyNote()->isVisible());
    // Only Beta is resolved again, so one row.
    EXPECT_EQ(nearby.GetItemCount(), 1);
    // Stopped while the page and the shared fake still exist.
    actions.Stop();
}

// "登録" opens the node dialog filled with the node as an invitation link
// does, in the program as it runs; nothing is registered before OK, and then
// the node is registered as the dialog shows it.
TEST(NodePages, RegisteringANodeNearbyOpensTheNodeDialogAsALinkDoes) {
    FakeResponder::Shared fake; // outlives the program's node
    TempFolder dir;
    WriteBytes(dir / "Setting.ini",
               "[SET_SERVER]\r\nNICKNAME=me\r\nFILE_PORT=" + std::to_string(FreePort()) + "\r\n");
    Messages messages;
    // The whole program runs on the folder, with Japanese chosen so the texts compared match.
    CTovrelWindowApp program;
    program.SetCommandLineLanguage(ui::Language::Japanese);
    std::string message;
    // `message` receives InitInstance's text and is printed if it does not return Run.
    ASSERT_EQ(program.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::Run) << message;
    CNodeActions& actions = program.MainFrame()->Actions();
    // The fake is installed after the program has started and before the nearby search starts.
    actions.Nearby().UseResponder(std::make_unique<FakeResponder>(fake));
    actions.Nearby().Start();
    fake.events.state(nearby::Responder::State::Running, "");
    fake.events.resolved({2, 0, "Beta"},
                         FakeResolution("Beta", "192.168.1.7", 4100, {"nick=ベータ"}));
    fake.events.resolved({2, 0, "Delta"}, FakeResolution("Delta", "2001:db8::4", 4400));
    CTabDlgCtrlDown* page = program.MainFrame()->ClientView().NodesPage();
    ASSERT_NE(page, nullptr);
    // The window hears the nodes come: no tick is waited for.
    ASSERT_TRUE(WaitUntil([&] { return page->NearbyList().GetItemCount() == 2; }, 500));
    ASSERT_TRUE(page->NearbyList().isVisible());

    struct Case {
        const char* nickname;
        const char* hostField;
        const char* host;
        int port;
    };
    // An IPv4 node fills the host field as host:port, an IPv6 one as [address]:port; either way
    // the registered host has no brackets.
    const Case cases[] = {
        {"ベータ", "192.168.1.7:4100", "192.168.1.7", 4100},
        {"Delta", "[2001:db8::4]:4400", "2001:db8::4", 4400},
    };
    // The node dialog is reached through the program's FirstHour work; Links().Dialog() is
    // non-null while it is open.
    FirstHour* work = program.FirstHourWork();
    ASSERT_NE(work, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nickname);
        const int row = NearbyRowOf(page->NearbyList(), QString::fromUtf8(c.nickname));
        ASSERT_GE(row, 0);
        // The count before each case, so each OK must add exactly one node.
        const std::size_t registered = actions.Views().NodeCount(NodeList::Registered);
        // Cancel first: nothing registered.
        SelectRows(page->NearbyList(), {row});
        QTest::mouseClick(page->RegisterNearbyButton(), Qt::LeftButton);
        ASSERT_NE(work->Links().Dialog(), nullptr);
        EXPECT_EQ(work->Links().Dialog()->HostEdit()->text(), QString::fromUtf8(c.hostField));
        EXPECT_EQ(work->Links().Dialog()->NicknameEdit()->text(), QString::fromUtf8(c.nickname));
        QTest::mouseClick(work->Links().Dialog()->CancelButton(), Qt::LeftButton);
        // Lets the closed dialog be handled before the count is read.
        QApplication::processEvents();
        EXPECT_EQ(actions.Views().NodeCount(NodeList::Registered), registered);
        // A double click opens it too; OK registers the node.
        const QRect cell = page->NearbyList().visualRect(page->NearbyList().ViewIndex(row));
        QTest::mouseDClick(page->NearbyList().viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_NE(work->Links().Dialog(), nullptr);
        QTest::mouseClick(work->Links().Dialog()->OkButton(), Qt::LeftButton);
        QApplication::processEvents();
        const std::vector<NodeRow> nodes = actions.Views().Nodes(NodeList::Registered);
        ASSERT_EQ(nodes.size(), registered + 1);
        EXPECT_EQ(nodes.back().host, c.host);
        EXPECT_EQ(nodes.back().port, c.port);
        // The nickname is stored converted from UTF-8 with Utf8ToCp932.
        EXPECT_EQ(nodes.back().nickname, platform::Utf8ToCp932(c.nickname).value());
        // Both lists show it at once.
        EXPECT_EQ(Cell(page->NearbyList(), row, ui::NearbyList::kColumnState),
                  QStringLiteral("登録済"));
        // Once registered, the row reads as registered and the button is disabled again.
        EXPECT_FALSE(page->RegisterNearbyButton()->isEnabled());
        // The page's registered list shows every registered node straight away.
        EXPECT_EQ(page->List().GetItemCount(), static_cast<int>(nodes.size()));
    }
    // No node was registered before, so the two cases leave two.
    EXPECT_EQ(actions.Views().NodeCount(NodeList::Registered), 2U);
    EXPECT_TRUE(messages.texts.isEmpty());
    // Ends the program while `fake`, declared earlier, still exists.
    program.ExitInstance();
}
