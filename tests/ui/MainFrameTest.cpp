// The main window as a user meets it: the two halves and their tabs, the
// status panes and the tray tip, the close confirmation and minimising with
// and without a notification area.
#include "app/CNodeActions.h"
#include "manage/CNode.h"
#include "pages/CTabDlgCtrlDown.h"
#include "pages/CTabDlgCtrlUp.h"
#include "pages/CTabDlgSearch.h"
#include "pages/CTabDlgSearchChild.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"
#include "support/EventLoopWait.h"
#include "support/NodeProcess.h"
#include "support/TempFolder.h"
#include "ui/CBaseDialog.h"
#include "ui/CBaseFormView.h"
#include "ui/CListFilterEdit.h"
#include "ui/CSpeedGraph.h"
#include "ui/CSpeedHistory.h"
#include "ui/MessageSeam.h"
#include "window/CMainFrame.h"
#include "window/CTovrelViewClient.h"
#include "window/CTovrelViewServer.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Each test gets a fresh folder, node, actions object and main window. The node is built from the
// folder, the actions from the node and the window from the actions, so they are created in that
// order. TearDown releases them in the opposite order, so nothing is left pointing at an object
// already gone.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A free port is written as FILE_PORT, so the status pane's "Port:" text can be compared
        // with `port` in the status test.
        port = FreePort();
        // Waiting for connections was on when the node last stopped.
        WriteBytes(dir / "Setting.ini",
                   "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(port) + "\r\nINTICNT=1\r\n");
        // Setting.ini is written before this line, so it is already in the folder when the node is
        // created from it.
        node = std::make_unique<CNode>(dir.Path());
        actions = std::make_unique<CNodeActions>(*node);
        frame = std::make_unique<CMainFrame>(*actions);
        frame->Start();
        frame->show();
        // A fatal failure in SetUp keeps the test body from running against a window that never
        // appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        // Removes any answerer a test installed, so message boxes in later tests are not answered
        // by this test's lambda.
        ui::SetMessageAnswerer({});
        frame.reset();
        actions.reset();
        node.reset();
    }

    // The client half comes first and the server half second; the tab click test relies on this
    // order to pick the opposite half.
    std::vector<CBaseFormView*> Halves() { return {&frame->ClientView(), &frame->ServerView()}; }

    // The pages of `view` that are visible.
    static std::vector<int> VisiblePages(CBaseFormView& view) {
        // Walks the pages by index and keeps the visible ones in ascending order, so a result of
        // {i} means page i alone is shown.
        std::vector<int> shown;
        for (std::size_t i = 0; i < view.Pages().GetSize(); ++i) {
            if (view.Pages().GetAt(i)->isVisible())
                shown.push_back(static_cast<int>(i));
        }
        return shown;
    }

    // Minimises the window and lets the state change be handled.
    void Minimise() {
        // The short pump lets the window-state change be delivered, since the tests read
        // visibility straight after this call.
        frame->showMinimized();
        PumpEvents(50);
    }

    // Declared before the owned objects, so members are destroyed in reverse and the folder goes
    // only after them.
    TempFolder dir;
    int port = 0;
    std::unique_ptr<CNode> node;
    std::unique_ptr<CNodeActions> actions;
    std::unique_ptr<CMainFrame> frame;
};

// Both halves are checked against the same shape: four tabs with fixed titles in order, four
// pages, and only page 0 shown after start.
TEST_F(MainFrameTest, TheHalvesHaveTheirTabsInOrderAndShowTheFirstPage) {
    struct Half {
        CBaseFormView* view;
        std::vector<QString> tabs;
    };
    const Half halves[] = {
        {&frame->ClientView(), {"登録ノード", "ダウンリスト", "検索", "ダウンロード"}},
        {&frame->ServerView(), {"接続ノード", "アップリスト", "共有フォルダ", "アップロード"}},
    };
    for (const Half& half : halves) {
        QTabBar& tabs = half.view->TabStrip();
        // A fatal check here keeps the loop below from reading tab texts that do not exist.
        ASSERT_EQ(tabs.count(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(tabs.tabText(i), half.tabs[static_cast<std::size_t>(i)]);
        EXPECT_EQ(half.view->Pages().GetSize(), 4u);
        EXPECT_EQ(VisiblePages(*half.view), std::vector<int>{0});
    }
    // The client half lies above the server half.
    EXPECT_LT(frame->ClientView().mapTo(frame.get(), QPoint()).y(),
              frame->ServerView().mapTo(frame.get(), QPoint()).y());
    // The window has no menu bar widget and a minimum size of 600 by 540.
    EXPECT_EQ(frame->menuWidget(), nullptr);
    EXPECT_EQ(frame->minimumSize(), QSize(600, 540));
}

// For each half, the tabs are clicked in the order 2, 3, 1, 0, 3, covering jumps both ways and a
// return to a tab shown before. After every click exactly that page is shown, and the other half's
// visible pages match the snapshot taken before the clicks.
TEST_F(MainFrameTest, ClickingATabShowsExactlyItsPageInThatHalf) {
    for (CBaseFormView* view : Halves()) {
        // Halves() builds a new vector on every call; the halves are compared by pointer, so the
        // fresh vectors still name the same views.
        CBaseFormView* other = view == Halves()[0] ? Halves()[1] : Halves()[0];
        const std::vector<int> otherBefore = VisiblePages(*other);
        for (int tab : {2, 3, 1, 0, 3}) {
            QTabBar& tabs = view->TabStrip();
            // The click lands on the centre of the tab's rectangle, as a user's would.
            QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(tab).center());
            EXPECT_EQ(VisiblePages(*view), std::vector<int>{tab}) << "tab " << tab;
            EXPECT_EQ(VisiblePages(*other), otherBefore);
        }
    }
    // A page asked for by its index (the down list brings the search forward).
    frame->ClientView().SelectPage(2);
    // Selecting by index moves the tab strip's current index as well as the shown page, so strip
    // and pages stay in step.
    EXPECT_EQ(frame->ClientView().TabStrip().currentIndex(), 2);
    EXPECT_EQ(VisiblePages(frame->ClientView()), std::vector<int>{2});
}

TEST_F(MainFrameTest, PagesAreChildDialogsThatNeitherDragNorCloseTheWindow) {
    // Kept to show afterwards that no key or drag on a page moved the window.
    const QPoint framePos = frame->pos();
    for (CBaseFormView* view : Halves()) {
        for (CBaseDialog* page : view->Pages()) {
            // Every page in both halves is a child widget whose parent is its own half, not a
            // window of its own.
            EXPECT_TRUE(page->IsChildPage());
            EXPECT_FALSE(page->isWindow());
            EXPECT_EQ(page->parentWidget(), view);
        }
        CBaseDialog* shown = view->Pages().GetAt(0);
        ASSERT_TRUE(shown->isVisible());
        // Escape and Enter do not end a page; a drag on its empty area moves
        // nothing.
        QTest::keyClick(shown, Qt::Key_Escape);
        QTest::keyClick(shown, Qt::Key_Return);
        const QPoint start = shown->rect().center();
        QTest::mousePress(shown, Qt::LeftButton, {}, start);
        QTest::mouseMove(shown, start + QPoint(40, 30));
        QTest::mouseRelease(shown, Qt::LeftButton, {}, start + QPoint(40, 30));
        PumpEvents(20);
        EXPECT_TRUE(shown->isVisible());
        // The page is still shown, its result stays 0 and it keeps its place at x 0, directly
        // under the tab strip.
        EXPECT_EQ(shown->result(), 0);
        EXPECT_EQ(shown->pos(), QPoint(0, view->TabStrip().height()));
    }
    EXPECT_EQ(frame->pos(), framePos);
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(MainFrameTest, TheNodeListsShowInTheWindow) {
    // Page 0 of the client half is the registered nodes page and page 0 of the server half the
    // connected nodes page; a cast is null otherwise, which the fatal checks catch.
    auto* down = dynamic_cast<CTabDlgCtrlDown*>(frame->ClientView().Pages().GetAt(0));
    auto* up = dynamic_cast<CTabDlgCtrlUp*>(frame->ServerView().Pages().GetAt(0));
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(down->List().isVisible());
    EXPECT_TRUE(up->List().isVisible());
    // Below the buttons and the quick filter field.
    for (CTabBaseDialog* page :
         {static_cast<CTabBaseDialog*>(down), static_cast<CTabBaseDialog*>(up)}) {
        ASSERT_NE(page->QuickFilter(), nullptr);
        EXPECT_TRUE(page->QuickFilter()->isVisible());
        // The list's top is two pixels below the filter's bottom(); as QRect::bottom() is top plus
        // height minus one, this leaves a one-pixel gap, and the list keeps the page's full width
        // down to its bottom.
        EXPECT_EQ(page->ListControl()->geometry(),
                  page->rect().adjusted(0, page->QuickFilter()->geometry().bottom() + 2, 0, 0));
    }

    // The node is added through the window's own actions; Tick refreshes the list at once instead
    // of waiting for its timer.
    ASSERT_TRUE(frame->Actions().Nodes().AddNode("10.0.0.7", 7, "seven").Succeeded());
    down->List().Tick();
    ASSERT_EQ(down->List().GetItemCount(), 1);
    EXPECT_EQ(down->List().Model()->data(down->List().Model()->index(0, 0)).toString(),
              QStringLiteral("seven ( 10.0.0.7:7 )"));
}

TEST_F(MainFrameTest, CtrlFFocusesTheQuickFilterOfThePageShownInTheHalfWithTheFocus) {
    // The window must be active so the key clicks below reach the focus widget.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // Throws instead of returning null, so a page that is not a tab page ends the test with an
    // error rather than a null dereference.
    auto page = [](CBaseFormView& view, int index) -> CTabBaseDialog& {
        auto* tab =
            dynamic_cast<CTabBaseDialog*>(view.Pages().GetAt(static_cast<std::size_t>(index)));
        if (!tab)
            throw std::runtime_error("not a tab page");
        return *tab;
    };
    auto field = [&](CBaseFormView& view, int index) -> QWidget* {
        return page(view, index).QuickFilter();
    };
    auto pressCtrlF = [&] {
        // The shortcut goes to whatever holds the focus, or to the frame when nothing does, as a
        // real key press would.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
    };
    CBaseFormView& client = frame->ClientView();
    CBaseFormView& server = frame->ServerView();

    // Nothing focused in either half: the upper half's page shown.
    pressCtrlF();
    ASSERT_NE(field(client, 0), nullptr);
    // With the focus in neither half, the client half is the one chosen.
    EXPECT_EQ(QApplication::focusWidget(), field(client, 0));

    // The focus in the lower half: its page shown.
    server.SelectPage(3);
    // Putting the focus in the server half's list is what makes that half the one Ctrl+F looks at.
    page(server, 3).ListControl()->setFocus();
    pressCtrlF();
    EXPECT_EQ(QApplication::focusWidget(), field(server, 3));
    // A typed text narrows that list; Escape clears it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    // The list is read as CListCtrlBase to see the filter text the field applied.
    auto* uploads = dynamic_cast<CListCtrlBase*>(page(server, 3).ListControl());
    ASSERT_NE(uploads, nullptr);
    EXPECT_EQ(uploads->FilterText(), QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape in the field empties the filter, so the list is no longer narrowed.
    EXPECT_TRUE(uploads->FilterText().isEmpty());

    // The shared folders page has no filter: the focus stays where it was.
    server.SelectPage(2);
    QWidget* folders = page(server, 2).ListControl();
    folders->setFocus();
    pressCtrlF();
    // Ctrl+F on a page without a filter field leaves the focus where it was.
    EXPECT_EQ(QApplication::focusWidget(), folders);

    // The search page: the field of the result tab shown, once there is one.
    client.SelectPage(2);
    CTabDlgSearch* search = frame->ClientView().SearchPage();
    ASSERT_NE(search, nullptr);
    search->KeywordEdit().setFocus();
    pressCtrlF();
    // Without a result tab the search page has no field to move to, so the focus stays in the
    // keyword field.
    EXPECT_EQ(QApplication::focusWidget(), &search->KeywordEdit()) << "no result tab yet";
    // Adds result tab 0; the focus is then put back in the keyword field so Ctrl+F has to move it
    // to the tab's field.
    search->AddSearch("report");
    search->KeywordEdit().setFocus();
    pressCtrlF();
    EXPECT_EQ(QApplication::focusWidget(), search->ResultPage(0)->QuickFilter());
}

TEST_F(MainFrameTest, ResizingMovesEveryPageBelowTheFullWidthTabStrip) {
    // The pump lets the resize be laid out before geometries are read. In each half the strip
    // spans the half's width and every page, shown or not, sits under it: x 0, y the strip's
    // height, full width and the rest of the height.
    frame->resize(900, 700);
    PumpEvents(50);
    for (CBaseFormView* view : Halves()) {
        EXPECT_EQ(view->TabStrip().width(), view->width());
        for (QWidget* page : view->Pages()) {
            EXPECT_EQ(page->geometry(), QRect(0, view->TabStrip().height(), view->width(),
                                              view->height() - view->TabStrip().height()));
        }
    }
}

// CBaseDialogList shows at most one page: an index outside the list, or a page not in it, leaves
// every page hidden.
TEST(BaseDialogList, ShowsOnePageOrNone) {
    QWidget parent;
    CBaseDialogList pages;
    for (int i = 0; i < 3; ++i)
        pages.AddPointer(new CBaseDialog(118, nullptr, true));
    parent.show();
    // The four numbers read as left, top, right and bottom: (0, 20, 300, 200) gives QRect(0, 20,
    // 300, 180), width 300 - 0 and height 200 - 20.
    EXPECT_EQ(pages.CreatePages(0, 20, 300, 200, &parent), 3);
    auto shown = [&] {
        std::vector<bool> visible;
        for (CBaseDialog* page : pages)
            visible.push_back(page->isVisible());
        return visible;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(pages.GetAt(2)->geometry(), QRect(0, 20, 300, 180));
    pages.ShowPage(2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    pages.ShowPage(3); // outside the list: every page hidden
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    pages.ShowOnlyPage(pages.GetAt(1));
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    CBaseDialog stranger(118, nullptr, true);
    // A page not in the list matches none of them, so every page is hidden.
    pages.ShowOnlyPage(&stranger);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    pages.MovePages(5, 10, 105, 60);
    // Read as in CreatePages: (5, 10, 105, 60) gives width 105 - 5 = 100 and height 60 - 10 = 50.
    EXPECT_EQ(pages.GetAt(0)->geometry(), QRect(5, 10, 100, 50));
}

TEST_F(MainFrameTest, StatusPanesAndTrayTipShowThePortAndTheTotals) {
    // Blank until the first update; the tip names the program only.
    for (int pane = 1; pane <= 3; ++pane)
        EXPECT_EQ(frame->PaneText(pane), "");
    EXPECT_EQ(frame->TrayIcon().toolTip(), "Tovrel");

    // One update fills all three panes and the tip from the node: the port from SetUp and zero
    // totals, the figures padded with spaces.
    frame->UpdateTransferStatus();
    EXPECT_EQ(frame->PaneText(1), QString("Port:%1").arg(port));
    EXPECT_EQ(frame->PaneText(2), "DL:   0 /   0K");
    EXPECT_EQ(frame->PaneText(3), "UL:   0 /   0K");
    // The tip adds the version after the name and puts each total on its own line.
    EXPECT_EQ(frame->TrayIcon().toolTip(), "Tovrel 1.00\nDL:   0 /   0K\nUL:   0 /   0K");

    // Wide numbers widen the pane; nothing is cut.
    frame->ShowTransferStatus("Port:0", "DL: 1234 / 56789K", "UL:   7 / 12345678K");
    PumpEvents(20);
    EXPECT_EQ(frame->PaneText(1), "Port:0");
    EXPECT_EQ(frame->PaneText(3), "UL:   7 / 12345678K");
    // Every non-empty label in the status bar must be at least as wide as 28 spaces and wide
    // enough inside its frame for its whole text, so the long upload text is not cut.
    const QList<QLabel*> panes = frame->statusBar()->findChildren<QLabel*>();
    const int spaces = frame->statusBar()->fontMetrics().horizontalAdvance(QString(28, ' '));
    int checked = 0;
    for (QLabel* pane : panes) {
        if (pane->text().isEmpty())
            continue;
        EXPECT_GE(pane->width(), spaces);
        EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(pane->text()))
            << pane->text().toStdString();
        ++checked;
    }
    // Exactly three labels carry text: the port, download and upload panes.
    EXPECT_EQ(checked, 3);
}

// With caps on the whole node, the panes and the tip show them beside the
// totals.
TEST_F(MainFrameTest, TheCapsShowBesideTheTotals) {
    // Caps are set in bytes a second and shown in thousands: 1250000 shows as "cap 1250K" and
    // 300000 as "cap 300K".
    node->theIniFileData.Caps().SetDownloadCap(1250000);
    node->theIniFileData.Caps().SetUploadCap(300000);
    frame->UpdateTransferStatus();
    EXPECT_EQ(frame->PaneText(2), "DL:   0 /   0K (cap 1250K)");
    EXPECT_EQ(frame->PaneText(3), "UL:   0 /   0K (cap 300K)");
    EXPECT_EQ(frame->TrayIcon().toolTip(),
              "Tovrel 1.00\nDL:   0 /   0K (cap 1250K)\nUL:   0 /   0K (cap 300K)");
}

// With a schedule for the alternative caps, a pane tells which pair holds,
// and the graph's legend says when the alternative one does.
TEST_F(MainFrameTest, ThePairOfCapsThatHoldsShowsInItsPaneAndTheGraph) {
    // The clock reads day 3 at minute 480.
    platform::ManualWallClock wall({3, 8 * 60}); // Wednesday 08:00
    frame->UpdateTransferStatus();
    // Without a schedule the caps pane is hidden and empty.
    EXPECT_FALSE(frame->CapsPane().isVisible()) << "no schedule, no pane";
    EXPECT_EQ(frame->CapsPane().text(), "");

    CSettingsActions::Values values = actions->Settings().CurrentSettings();
    values.downloadCap = 900000;
    values.altDownloadCap = 100000;
    // The schedule is on for the day mask 1 << 3, the clock's day 3, from minute 420 to minute
    // 540; minute 480 falls inside, so the alternative download cap 100000 holds and shows as "cap
    // 100K".
    values.capSchedule = {true, 1 << 3, 7 * 60, 9 * 60};
    ASSERT_EQ(actions->Settings().ApplySettings(values).code, OutcomeCode::Done);
    frame->UpdateTransferStatus();
    EXPECT_TRUE(frame->CapsPane().isVisible());
    EXPECT_EQ(frame->CapsPane().text(), QStringLiteral("代替の上限"));
    EXPECT_EQ(frame->PaneText(2), "DL:   0 /   0K (cap 100K)");
    EXPECT_EQ(frame->SpeedGraph().CapsLegend(), QStringLiteral("代替の上限"));

    // With only bit 4 set, day 3 is outside the schedule: the normal cap 900000 holds, shown as
    // "cap 900K", and the graph's legend drops the alternative wording.
    values.capSchedule.days = 1 << 4; // Thursday only
    ASSERT_EQ(actions->Settings().ApplySettings(values).code, OutcomeCode::Done);
    frame->UpdateTransferStatus();
    EXPECT_EQ(frame->CapsPane().text(), QStringLiteral("通常の上限"));
    EXPECT_EQ(frame->PaneText(2), "DL:   0 /   0K (cap 900K)");
    EXPECT_EQ(frame->SpeedGraph().CapsLegend(), QStringLiteral("上限"));
}

// The speed graph samples the status bar's totals at each update, opens from
// the DL and UL panes and from the icon's menu, and draws the caps.
TEST_F(MainFrameTest, TheSpeedGraphFollowsTheTotalsAndOpensFromThePanesAndTheTray) {
    // The clock counts milliseconds: 50000 and 51000 fall in different seconds, so the two updates
    // give two samples.
    platform::ManualClock clock(50000);
    frame->UpdateTransferStatus();
    clock.Set(51000);
    frame->UpdateTransferStatus();
    ASSERT_EQ(frame->SpeedHistory().Samples().size(), 2u);
    EXPECT_EQ(frame->SpeedHistory().Samples().back().downKBs, 0);
    EXPECT_FALSE(frame->SpeedGraph().isVisible()) << "hidden until asked for";

    // For each prefix the last label starting with it is clicked; the graph is hidden before each
    // click, so each click alone must show it.
    const QList<QLabel*> panes = frame->statusBar()->findChildren<QLabel*>();
    for (const QString& prefix : {QStringLiteral("DL"), QStringLiteral("UL")}) {
        frame->SpeedGraph().hide();
        QLabel* pane = nullptr;
        for (QLabel* p : panes) {
            if (p->text().startsWith(prefix))
                pane = p;
        }
        ASSERT_NE(pane, nullptr) << prefix.toStdString();
        QTest::mouseClick(pane, Qt::LeftButton);
        EXPECT_TRUE(frame->SpeedGraph().isVisible()) << prefix.toStdString();
    }
    frame->SpeedGraph().hide();
    // The icon's menu: the graph, then this node's link.
    const QList<QAction*> items = frame->TrayMenu().actions();
    // Exactly two items: the graph first, and the copy-link action second, matched by pointer.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("速度グラフ"));
    EXPECT_EQ(items[1], &frame->CopyLinkAction());
    items[0]->trigger();
    EXPECT_TRUE(frame->SpeedGraph().isVisible());

    // A cap of 20000000 B/s sets the scale's top above it.
    node->theIniFileData.Caps().SetDownloadCap(20000000);
    clock.Set(52000);
    frame->UpdateTransferStatus();
    // The scale is in K as well: 20000000 / 1000 = 20000.
    EXPECT_EQ(frame->SpeedGraph().ScaleTop(), 20000);
    // grab() paints the widget into a pixmap, running its paint code with a cap present.
    frame->SpeedGraph().grab(); // paints without a fault
}

// Samples are kept per whole second of the clock's milliseconds. 10000 and 10400 both fall in
// second 10, so the second replaces the first; 11000 is second 11; 14000 is second 14, and seconds
// 12 and 13 take its rates, giving five samples. A jump to second 2000 leaves kSeconds samples all
// at rate 1, so the peak drops to 1.
TEST(SpeedHistory, OneSampleASecondForTenMinutes) {
    CSpeedHistory history;
    history.Add(10000, 100, 5);
    history.Add(10400, 120, 6); // the same second: replaces
    ASSERT_EQ(history.Samples().size(), 1u);
    EXPECT_EQ(history.Samples()[0].downKBs, 120);
    history.Add(11000, 130, 7);
    history.Add(14000, 200, 8); // two seconds without a sample take its rates
    ASSERT_EQ(history.Samples().size(), 5u);
    EXPECT_EQ(history.Samples()[2].downKBs, 200);
    EXPECT_EQ(history.Samples()[4].upKBs, 8);
    EXPECT_EQ(history.Peak(), 200);
    history.Add(2000000, 1, 1); // a long pause: the span holds ten minutes
    EXPECT_EQ(history.Samples().size(), CSpeedHistory::kSeconds);
    EXPECT_EQ(history.Peak(), 1);
    // An earlier time still adds a sample as a new second, the negative download rate is raised to
    // 0, and the count stays at kSeconds.
    history.Add(1000, -5, 3); // a clock that went back: a new second, rates not below 0
    EXPECT_EQ(history.Samples().back().downKBs, 0);
    EXPECT_EQ(history.Samples().size(), CSpeedHistory::kSeconds);
}

TEST_F(MainFrameTest, CancelOnTheCloseQuestionKeepsTheWindowAndItsWork) {
    // Listening is on from the settings SetUp wrote, so the later check shows that Cancel leaves
    // it on.
    ASSERT_TRUE(frame->Actions().Nodes().IsListening());
    QString asked;
    QMessageBox::StandardButtons offered;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Stands in for the message box: records the text, buttons and icon asked for, and answers
    // Cancel.
    ui::SetMessageAnswerer([&](const ui::MessageRequest& request) {
        asked = request.text;
        offered = request.buttons;
        icon = request.icon;
        return QMessageBox::Cancel;
    });
    // close() returns false because the window stays open.
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(asked, "Tovrelを終了しますか?");
    EXPECT_EQ(offered, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->Actions().Nodes().IsListening());

    // Answering OK lets the same close go through.
    ui::SetMessageAnswerer([](const ui::MessageRequest&) { return QMessageBox::Ok; });
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameTest, WithoutATrayMinimisingLeavesAnOrdinaryMinimisedWindow) {
    // trayAvailable is the frame's check for a notification area; here it always reports none.
    frame->trayAvailable = [] { return false; };
    Minimise();
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
}

// With a tray the minimised window hides; only the icon's Trigger activation shows it again, and
// no longer minimised.
TEST_F(MainFrameTest, WithATrayMinimisingHidesAndALeftClickBringsItBack) {
    frame->trayAvailable = [] { return true; };
    Minimise();
    EXPECT_FALSE(frame->isVisible());

    // A right click, a double click or a middle click does nothing.
    for (auto reason :
         {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
        // The signal is emitted directly, as the icon would for each kind of click.
        emit frame->TrayIcon().activated(reason);
        PumpEvents(20);
        EXPECT_FALSE(frame->isVisible());
    }
    emit frame->TrayIcon().activated(QSystemTrayIcon::Trigger);
    PumpEvents(20);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
}

// The check is a callable read at each minimise, so a value changed between two minimises is seen.
TEST_F(MainFrameTest, TheTrayIsAskedAtEachMinimise) {
    bool tray = false;
    frame->trayAvailable = [&] { return tray; };
    Minimise();
    EXPECT_TRUE(frame->isVisible());
    // Restored before the second minimise so that it is a fresh state change.
    frame->showNormal();
    PumpEvents(20);
    tray = true; // a panel with a notification area has started since
    Minimise();
    EXPECT_FALSE(frame->isVisible());
}

// While a modal dialog is open, minimising with a tray leaves the window shown.
TEST_F(MainFrameTest, AnOpenModalDialogKeepsTheWindowInView) {
    frame->trayAvailable = [] { return true; };
    QDialog dialog(frame.get());
    dialog.setModal(true);
    dialog.open();
    PumpEvents(20);
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    Minimise();
    EXPECT_TRUE(frame->isVisible());
    // Closed before the dialog goes out of scope.
    dialog.reject();
}

} // namespace
