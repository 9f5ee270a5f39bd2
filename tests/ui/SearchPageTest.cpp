// The search page: a keyword typed and searched opens a result tab of its
// matches; tabs are searched again when clicked, deleted from the tab strip's
// menu and kept in KeyWord.txt; the result pages download in four ways.
#include "SearchSupport.h"

#include "net/CBaseReceiveSock.h"
#include "pages/CTabDlgSearch.h"
#include "pages/CTabDlgSearchChild.h"
#include "platform/CodePage.h"
#include "store/CCSVHandle.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/NodeFixture.h"
#include "support/TransferDriver.h"
#include "ui/CListFilterEdit.h"
#include "ui/MessageSeam.h"
#include "ui/WishFoundDialog.h"
#include "window/CMainFrame.h"
#include "window/CTovrelViewClient.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace search_test;

namespace {

// One block of bytes, written as the finished head of each partial cache below. The resume dialog
// then reports 1000000 as done.
constexpr std::int64_t kBlock = 1000000;

// Every message box: its text is noted and `answer` given.
struct Messages {
    // The lambda keeps `this`, so a Messages must stay put while installed. A second instance
    // replaces the first, and destroying either removes the answerer entirely.
    explicit Messages(QMessageBox::StandardButton given = QMessageBox::Ok) : answer(given) {
        ui::SetMessageAnswerer([this](const ui::MessageRequest& request) {
            texts << request.text;
            buttons.push_back(request.buttons);
            return this->answer;
        });
    }
    // An empty function removes the answerer again.
    ~Messages() { ui::SetMessageAnswerer({}); }
    QMessageBox::StandardButton answer;
    QStringList texts;
    std::vector<QMessageBox::StandardButtons> buttons;
};

using Table = std::vector<CStringArrayData>;
// Copies every row of a read CSV file into a Table, so it can be compared with a literal.
Table Rows(const CCSVHandle& file) {
    return Table(file.begin(), file.end());
}

// Tab texts in the order the strip shows them.
QStringList TabLabels(const CTabDlgSearch& page) {
    QStringList labels;
    for (int i = 0; i < page.TabStrip().count(); ++i)
        labels << page.TabStrip().tabText(i);
    return labels;
}

// The click goes through the tab strip's own mouse handling, which is what runs the search again.
void ClickTab(CTabDlgSearch& page, int index) {
    QTest::mouseClick(&page.TabStrip(), Qt::LeftButton, {},
                      page.TabStrip().tabRect(index).center());
}

// The page shown below the tab strip.
int VisiblePage(const CTabDlgSearch& page) {
    // Gives -1 when no result page is visible and fails the test when more than one is.
    int shown = -1;
    for (int i = 0; i < page.TabCount(); ++i) {
        if (page.ResultPage(i)->isVisible()) {
            EXPECT_EQ(shown, -1) << "one page at a time";
            shown = i;
        }
    }
    return shown;
}

// Two nodes on 127.0.0.1: A searches and downloads what B shares.
struct TwoNodes {
    // B's port is kept for A's AddNode. B's share folder is created before any file is shared.
    TwoNodes() {
        a.Listen();
        portB = b.Listen();
        MakeDirs(b.Dir() / "share");
        actionsA.Shares().RebuildShare();
    }
    // The folder is added again after each file so that B's share includes it. The bytes are
    // returned for the final comparisons.
    std::string Share(const std::string& name, const std::string& bytes) {
        WriteBytes(b.Dir() / ("share/" + name), bytes);
        actionsB.Shares().AddShareFolder(b.Dir() / "share");
        return bytes;
    }
    // A registers B and fetches its list of `rows` rows.
    bool Fetch(TransferDriver& driver, std::size_t rows) {
        if (!actionsA.Nodes().AddNode("127.0.0.1", portB, "nodeB").Succeeded() ||
            !actionsA.Lists().RequestLists(NodeList::Registered, 0).Succeeded())
            return false;
        return driver.RunUntil(
            [&] { return actionsA.Search().ShowMatches("$$$127.0.0.1").size() == rows; });
    }
    TestNode a{"nodeA"};
    TestNode b{"nodeB"};
    int portB = 0;
    CNodeActions actionsA{*a};
    CNodeActions actionsB{*b};
};

// The dynamic_cast gives null when the i-th download's data socket is not a CBaseReceiveSock.
CBaseReceiveSock* Download(CNode& node, std::size_t i) {
    return dynamic_cast<CBaseReceiveSock*>(node.theFileReceiveList.GetAt(i)->GetDataSock());
}

} // namespace

TEST(SearchPage, ATypedKeywordOpensATabOfItsMatchesSearchedAgainWhenClicked) {
    TwoNodes nodes;
    nodes.Share("Report 2026.PDF", "pdf");
    nodes.Share("old report.txt", "txt");
    nodes.Share("photo.jpg", "jpg");
    HostedPage<CTabDlgSearch> hosted(nodes.actionsA);
    CTabDlgSearch& page = *hosted.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hosted.host));
    // The page reports this template id, and its buttons are looked up by id.
    EXPECT_EQ(page.TemplateId(), 119);
    EXPECT_EQ(page.Button(1014)->text(), QStringLiteral("検索"));
    EXPECT_EQ(page.Button(1036)->text(), QStringLiteral("設定"));
    EXPECT_EQ(page.TabCount(), 0);

    // Before any list has arrived the tab is empty.
    page.KeywordEdit().setFocus();
    // Full-width spaces surround the word. The edit keeps the text as typed, while the tab label
    // is trimmed and lower-cased to "report".
    Type(&page.KeywordEdit(), QStringLiteral("　Report　"));
    EXPECT_EQ(page.KeywordEdit().text(), QStringLiteral("　Report　"));
    QTest::keyClick(&page.KeywordEdit(), Qt::Key_Return);
    ASSERT_EQ(TabLabels(page), QStringList{"report"});
    EXPECT_EQ(page.KeywordEdit().text(), QStringLiteral("　Report　")) << "the edit keeps it";
    EXPECT_EQ(page.ResultPage(0)->Keyword(), "report");
    // No list has arrived yet, so the tab opens with no rows and the count 0.
    EXPECT_EQ(page.ResultPage(0)->List().GetItemCount(), 0);
    EXPECT_EQ(page.StatusText(), QStringLiteral("ヒット数: 0"));

    TransferDriver driver;
    ASSERT_TRUE(nodes.Fetch(driver, 3));
    // A click on the tab searches the lists fetched since.
    ClickTab(page, 0);
    // The click searched the list fetched since. "Report 2026.PDF" lists with a lower-case
    // extension and the rest of its name unchanged.
    CUIListShareFile& list = page.ResultPage(0)->List();
    QStringList names = Names(list);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Report 2026.pdf", "old report.txt"})) << "shared names";
    EXPECT_EQ(page.StatusText(), QStringLiteral("ヒット数: 2"));
    const int row = static_cast<int>(Names(list).indexOf("Report 2026.pdf"));
    // Column 1 is the size: the shared file holds the 3 bytes "pdf". Column 2 is the peer name
    // with its address and port.
    EXPECT_EQ(Cell(list, row, 1), "3");
    EXPECT_EQ(Cell(list, row, 2), QStringLiteral("nodeB ( 127.0.0.1:%1 )").arg(nodes.portB));
    EXPECT_FALSE(Cell(list, row, 3).isEmpty());

    // The button searches too; each search has a tab of its own, the newest
    // selected and shown; KeyWord.txt holds every tab's keyword.
    page.KeywordEdit().setText(QStringLiteral("report -2026"));
    // The search button searches too, and so does the keypad Enter key below.
    QTest::mouseClick(page.Button(1014), Qt::LeftButton);
    page.KeywordEdit().setText(QStringLiteral("report"));
    QTest::keyClick(&page.KeywordEdit(), Qt::Key_Enter);
    // A keyword already open gets a further tab of its own rather than reusing the first.
    ASSERT_EQ(TabLabels(page), (QStringList{"report", "report -2026", "report"}));
    EXPECT_EQ(page.TabStrip().currentIndex(), 2);
    EXPECT_EQ(VisiblePage(page), 2);
    // "-2026" rules out the name containing 2026, leaving old report.txt only.
    EXPECT_EQ(Names(page.ResultPage(1)->List()), QStringList{"old report.txt"});
    EXPECT_EQ(page.StatusText(), QStringLiteral("ヒット数: 2"));
    CCSVHandle saved;
    // KeyWord.txt gets one row per tab in tab order, duplicates included.
    ASSERT_TRUE(saved.Read(nodes.a.Dir() / "KeyWord.txt", CCSVHandle::kNoLimit));
    EXPECT_EQ(Rows(saved), (Table{{"report"}, {"report -2026"}, {"report"}}));

    // Clicking a tab shows its page and its count.
    ClickTab(page, 1);
    // The status follows the tab shown: "report -2026" has 1 hit.
    EXPECT_EQ(VisiblePage(page), 1);
    EXPECT_EQ(page.StatusText(), QStringLiteral("ヒット数: 1"));
    // The results fill the page below the tab strip.
    EXPECT_EQ(page.TabStrip().geometry(), QRect(0, 28, page.width(), 24));
    // The strip sits at y 28 and is 24 high, so the result page starts at 52 and takes the rest of
    // the height.
    EXPECT_EQ(page.ResultPage(1)->geometry(), QRect(0, 52, page.width(), page.height() - 52));
    // Each result tab has its quick filter field at its top, its list below.
    ASSERT_NE(page.ResultPage(1)->QuickFilter(), nullptr);
    // The list starts one pixel below the field's bottom edge. A field from y 1 with height 20 has
    // bottom() 20, so the list starts at y 22.
    const QRect field = page.ResultPage(1)->QuickFilter()->geometry();
    EXPECT_EQ(field.top(), 1);
    EXPECT_EQ(page.ResultPage(1)->List().geometry(),
              page.ResultPage(1)->rect().adjusted(0, field.bottom() + 2, 0, 0));

    // Blank text opens nothing; one letter lists every fetched file.
    for (const QString& blank : {QString(), QStringLiteral("  "), QStringLiteral("　 　")}) {
        // Empty text, half-width spaces and full-width spaces each open no tab.
        page.KeywordEdit().setText(blank);
        QTest::keyClick(&page.KeywordEdit(), Qt::Key_Return);
        EXPECT_EQ(page.TabCount(), 3) << blank.toStdString();
    }
    // The typed "P" becomes the lower-case label "p". All three fetched names contain a "p".
    page.KeywordEdit().setText(QStringLiteral("P"));
    QTest::keyClick(&page.KeywordEdit(), Qt::Key_Return);
    ASSERT_EQ(page.TabCount(), 4);
    EXPECT_EQ(page.TabStrip().tabText(3), "p");
    EXPECT_EQ(page.ResultPage(3)->List().GetItemCount(), 3);
}

TEST(SearchPage, BrowsingAHostListsEveryRowFetchedFromIt) {
    TestNode node;
    CNodeActions actions(*node);
    // Three lists from three hosts, one of them a name with capitals.
    LoadList(*node, {"a.txt", "B.TXT"}, "127.0.0.1");
    LoadList(*node, {"c.txt"}, "127.0.0.2");
    LoadList(*node, {"d.txt"}, "Host.Example");
    HostedPage<CTabDlgSearch> hosted(actions);
    CTabDlgSearch& page = *hosted.page;

    // A "$$$" keyword followed by a host lists every row fetched from that host. AddSearch keeps
    // the keyword's case, and a host with no list gives an empty tab.
    page.AddSearch("$$$127.0.0.1");
    page.AddSearch("$$$Host.Example"); // hosts compare exactly
    page.AddSearch("$$$nowhere");
    ASSERT_EQ(TabLabels(page), (QStringList{"$$$127.0.0.1", "$$$Host.Example", "$$$nowhere"}));
    EXPECT_EQ(Names(page.ResultPage(0)->List()), (QStringList{"a.txt", "B.TXT"}));
    EXPECT_EQ(Names(page.ResultPage(1)->List()), QStringList{"d.txt"});
    EXPECT_EQ(page.ResultPage(2)->List().GetItemCount(), 0);
    // Typed, the keyword is lower-cased like any other: a host with capitals
    // is not found that way.
    page.KeywordEdit().setText(QStringLiteral("$$$Host.Example"));
    QTest::keyClick(&page.KeywordEdit(), Qt::Key_Return);
    EXPECT_EQ(page.TabStrip().tabText(3), "$$$host.example");
    EXPECT_EQ(page.ResultPage(3)->List().GetItemCount(), 0);
    page.KeywordEdit().setText(QStringLiteral("$$$127.0.0.2"));
    QTest::keyClick(&page.KeywordEdit(), Qt::Key_Return);
    EXPECT_EQ(Names(page.ResultPage(4)->List()), QStringList{"c.txt"});

    // A list that is let go drops out at the next click; the rows shown
    // stay until then.
    node->theListReceiveList.GetAt(0)->GetDataSock()->SetState(-1);
    EXPECT_EQ(page.ResultPage(0)->List().GetItemCount(), 2);
    ClickTab(page, 0);
    EXPECT_EQ(page.ResultPage(0)->List().GetItemCount(), 0);
    EXPECT_EQ(page.StatusText(), QStringLiteral("ヒット数: 0"));
}

TEST(SearchPage, TheWindowOpensABrowseTabAndBringsTheSearchPageForward) {
    platform::ManualClock clock;
    TestNode node;
    LoadList(*node, {"a.txt", "b.txt"}, "127.0.0.1");
    CNodeActions actions(*node);
    CMainFrame frame(actions);
    frame.show();
    CTovrelViewClient& view = frame.ClientView();
    ASSERT_NE(view.SearchPage(), nullptr);
    EXPECT_EQ(view.TabStrip().currentIndex(), 0);
    // OpenSearch switches the frame to the search tab and opens one browse tab that is searched at
    // once.
    view.OpenSearch("$$$127.0.0.1");
    EXPECT_EQ(view.TabStrip().tabText(view.TabStrip().currentIndex()), QStringLiteral("検索"));
    EXPECT_TRUE(view.SearchPage()->isVisible());
    ASSERT_EQ(view.SearchPage()->TabCount(), 1);
    EXPECT_EQ(view.SearchPage()->ResultPage(0)->List().GetItemCount(), 2);
    EXPECT_EQ(view.SearchPage()->StatusText(), QStringLiteral("ヒット数: 2"));
}

TEST(SearchPage, DeletingTabsSelectsTheTabThatTookItsPlace) {
    TestNode node;
    CNodeActions actions(*node);
    LoadList(*node, {"one.txt", "two.txt", "three.txt"});
    HostedPage<CTabDlgSearch> hosted(actions);
    CTabDlgSearch& page = *hosted.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hosted.host));
    // The last tab, "txt", is current, and its three hits set the status.
    for (const char* keyword : {"one", "two", "txt"})
        page.AddSearch(keyword);
    ASSERT_EQ(page.StatusText(), QStringLiteral("ヒット数: 3"));

    // The strip's menu comes up on a right click.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, page.TabStrip().tabRect(0).center(),
                                page.TabStrip().mapToGlobal(page.TabStrip().tabRect(0).center()));
    // The event is sent straight to the strip at tab 0's centre, without a real mouse click.
    QApplication::sendEvent(&page.TabStrip(), &menuEvent);
    ASSERT_TRUE(page.TabMenu().isVisible());
    // Delete, then (past a separator) the wish's marks and what it found.
    ASSERT_EQ(page.TabMenu().actions().size(), 5);
    // The delete action is triggered directly in the steps below, with the menu hidden.
    QAction* remove = page.TabMenu().actions()[0];
    EXPECT_EQ(remove->text(), QStringLiteral("削除する"));
    EXPECT_EQ(page.TabMenu().actions()[2]->text(), QStringLiteral("欲しいものにする"));
    page.TabMenu().hide();

    // Each step gives the tab to click, the labels left after deleting it, and the index then
    // selected.
    struct Step {
        int select;
        QStringList left;
        int selected;
    } steps[] = {
        {1, {"one", "txt"}, 1}, // the next tab takes the place
        {1, {"one"}, 0},        // the last one went: the new last
        {0, {}, -1},
    };
    for (const Step& step : steps) {
        ClickTab(page, step.select);
        // The click searches that tab again and sets the status. The delete that follows must
        // leave the status as it was.
        const QString before = page.StatusText();
        remove->trigger();
        EXPECT_EQ(TabLabels(page), step.left);
        EXPECT_EQ(page.TabStrip().currentIndex(), step.selected);
        EXPECT_EQ(VisiblePage(page), step.selected);
        EXPECT_EQ(page.StatusText(), before) << "the count is not updated";
        std::vector<std::string> keywords;
        for (const QString& label : step.left)
            keywords.push_back(label.toStdString());
        EXPECT_EQ(page.TabKeywords(), keywords);
    }
    // Nothing selected: nothing happens.
    remove->trigger();
    EXPECT_EQ(page.TabCount(), 0);
    // The last click searched "one", which had one hit, and that text stays.
    EXPECT_EQ(page.StatusText(), QStringLiteral("ヒット数: 1"));
}

TEST(SearchPage, KeywordsComeBackFromKeyWordTxtAndGoBackAtClose) {
    TestNode node;
    CNodeActions actions(*node);
    LoadList(*node, {"song.mp3", "other.txt"});
    // A row without fields is passed over; the keywords are used as stored.
    WriteBytes(node.Dir() / "KeyWord.txt", "song\r\n\r\n$$$127.0.0.1\r\nSONG\r\n");
    {
        // Rows are separated by CRLF. The empty row gives no tab, and each kept keyword is
        // searched as soon as the page opens.
        HostedPage<CTabDlgSearch> hosted(actions);
        CTabDlgSearch& page = *hosted.page;
        ASSERT_EQ(TabLabels(page), (QStringList{"song", "$$$127.0.0.1", "SONG"}));
        EXPECT_EQ(page.ResultPage(0)->List().GetItemCount(), 1) << "searched at once";
        EXPECT_EQ(page.ResultPage(1)->List().GetItemCount(), 2);
        EXPECT_EQ(page.ResultPage(2)->List().GetItemCount(), 0) << "names are lower-cased";
        // The last keyword loaded is the current tab.
        EXPECT_EQ(page.TabStrip().currentIndex(), 2);
        // "other" is added and "song" deleted. Closing the page at the end of the block rewrites
        // KeyWord.txt with the tabs left, in order.
        page.AddSearch("other");
        page.TabStrip().setCurrentIndex(0);
        page.DeleteSelectedTab();
    }
    CCSVHandle saved;
    ASSERT_TRUE(saved.Read(node.Dir() / "KeyWord.txt", CCSVHandle::kNoLimit));
    EXPECT_EQ(Rows(saved), (Table{{"$$$127.0.0.1"}, {"SONG"}, {"other"}}));

    // The next page starts with them; without the file there are no tabs.
    {
        // Deleting every tab leaves KeyWord.txt empty at close. Once the file is deleted, a new
        // page opens with no tabs.
        HostedPage<CTabDlgSearch> hosted(actions);
        EXPECT_EQ(TabLabels(*hosted.page), (QStringList{"$$$127.0.0.1", "SONG", "other"}));
        hosted.page->TabStrip().setCurrentIndex(0);
        for (int i = 0; i < 3; ++i)
            hosted.page->DeleteSelectedTab();
    }
    ASSERT_TRUE(saved.Read(node.Dir() / "KeyWord.txt", CCSVHandle::kNoLimit));
    EXPECT_TRUE(saved.empty());
    DeleteFileForce(node.Dir() / "KeyWord.txt");
    HostedPage<CTabDlgSearch> none(actions);
    EXPECT_EQ(none.page->TabCount(), 0);
}

TEST(SearchPage, TheFourDownloadCommandsEndInIdenticalFiles) {
    TwoNodes nodes;
    // Each file is larger than kBlock and built from its own seed, so a byte mix-up between files
    // would show.
    const std::string direct = nodes.Share("direct.bin", TestBytes(1500001, 1));
    const std::string pushed = nodes.Share("pushed.bin", TestBytes(1200002, 2));
    const std::string resumed = nodes.Share("resumed.bin", TestBytes(2500003, 3));
    const std::string resumedUp = nodes.Share("resumed up.bin", TestBytes(2100004, 4));
    TransferDriver driver;
    ASSERT_TRUE(nodes.Fetch(driver, 4));
    HostedPage<CTabDlgSearch> hosted(nodes.actionsA);
    hosted.page->AddSearch("bin");
    CTabDlgSearchChild& result = *hosted.page->ResultPage(0);
    CUIListShareFile& list = result.List();
    ASSERT_EQ(list.GetItemCount(), 4);
    // The result list's context menu is the page's menu. Its first four actions are the four
    // download commands, in this order.
    ASSERT_EQ(list.ContextMenu(), &result.Menu());
    const QStringList texts = {"ダウンロード(ダウン依頼)", "ダウンロード(アップ依頼・ポート0向け)",
                               "レジュームでダウンロード",
                               "レジュームでダウンロード(アップ依頼・ポート0向け)"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(result.Menu().actions()[i]->text(), texts[i]);

    // Two unfinished downloads whose first block is already here.
    const std::string folder = nodes.a->ProgramFolder();
    MakeDirs(CacheFolder(folder));
    for (const std::string* bytes : {&resumed, &resumedUp}) {
        const std::string name = bytes == &resumed ? "resumed.bin" : "resumed up.bin";
        // Each partial cache holds the first kBlock bytes of the real file, padded with zeros to
        // the full size, beside a ".prog" file with the given bytes.
        const std::string cache = CachePath(folder, name, static_cast<std::int64_t>(bytes->size()));
        std::string partial = bytes->substr(0, kBlock);
        partial.resize(bytes->size(), '\0');
        WriteBytes(cache, partial);
        WriteBytes(cache + ".prog", std::string(64, '\0') + std::string("\x02\x00\x00", 3));
    }

    Messages messages;
    SelectNames(list, {"direct.bin"});
    // direct.bin uses the plain download and pushed.bin the up-request download. Neither asks a
    // question, since no cache exists for them.
    result.Command(CTabDlgSearchChild::kCmdDownload)->trigger();
    SelectNames(list, {"pushed.bin"});
    result.Command(CTabDlgSearchChild::kCmdDownloadUpRequest)->trigger();
    for (const char* name : {"resumed.bin", "resumed up.bin"}) {
        QStringList shown;
        QString done;
        // The handler records the files the dialog offers and the done count of the first one,
        // then accepts it.
        ResumeDialogAnswer answer([&](CResumeFileDlg& dialog) {
            shown = Names(dialog.List());
            done = Cell(dialog.List(), 0, 1);
            dialog.accept();
        });
        SelectNames(list, {name});
        result
            .Command(name == std::string("resumed.bin") ? CTabDlgSearchChild::kCmdResume
                                                        : CTabDlgSearchChild::kCmdResumeUpRequest)
            ->trigger();
        EXPECT_EQ(answer.seen, 1);
        EXPECT_EQ(shown, QStringList{name}) << "only the file of that size";
        EXPECT_EQ(done, "1000000");
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    ASSERT_EQ(nodes.a->theFileReceiveList.GetSize(), 4u);

    // Waits until all four output files exist, then compares them byte for byte. A resumed file
    // must join the cached block with the bytes fetched after it.
    ASSERT_TRUE(driver.RunUntil([&] {
        for (const char* name : {"direct.bin", "pushed.bin", "resumed.bin", "resumed up.bin"}) {
            if (!PathExists(nodes.a.Dir() / ("Output/" + std::string(name))))
                return false;
        }
        return true;
    }));
    EXPECT_EQ(ReadBytes(nodes.a.Dir() / "Output/direct.bin"), direct);
    EXPECT_EQ(ReadBytes(nodes.a.Dir() / "Output/pushed.bin"), pushed);
    EXPECT_EQ(ReadBytes(nodes.a.Dir() / "Output/resumed.bin"), resumed);
    EXPECT_EQ(ReadBytes(nodes.a.Dir() / "Output/resumed up.bin"), resumedUp);
}

TEST(SearchPage, TheResumeQuestionKeepsStartsBesideOrSkips) {
    TestNode node;
    CNodeActions actions(*node);
    LoadList(*node, {"e.bin", "f.bin"});
    // e.bin has a full 100-byte cache of 'x' and a one-byte-tailed ".prog". f.bin has none.
    const std::string cache = CachePath(node->ProgramFolder(), "e.bin", 100);
    MakeDirs(CacheFolder(node->ProgramFolder()));
    WriteBytes(cache, std::string(100, 'x'));
    WriteBytes(cache + ".prog", std::string(64, '\0') + std::string(1, '\0'));
    HostedPage<CTabDlgSearch> hosted(actions);
    hosted.page->AddSearch("bin");
    CTabDlgSearchChild& result = *hosted.page->ResultPage(0);

    // Cancel skips e.bin, No starts it in a new cache with "(2)" before the extension, and Yes
    // continues the existing cache.
    struct Case {
        QMessageBox::StandardButton answer;
        bool started;
        std::string path;
    } cases[] = {
        {QMessageBox::Cancel, false, ""},
        {QMessageBox::No, true, CacheFolder(node->ProgramFolder()) + "e(2).bin__incomplete__100"},
        {QMessageBox::Yes, true, cache},
    };
    for (const Case& c : cases) {
        const std::size_t before = node->theFileReceiveList.GetSize();
        // A fresh Messages per case gives that case's answer to the resume question.
        Messages messages(c.answer);
        // f.bin has no unfinished file: it starts without a question, and the
        // answer for e.bin does not hold it back.
        SelectNames(result.List(), {"e.bin", "f.bin"});
        result.Command(CTabDlgSearchChild::kCmdDownload)->trigger();
        // Exactly one question, naming e.bin, offered with Yes, No and Cancel.
        ASSERT_EQ(messages.texts, QStringList{QStringLiteral("e.bin\nレジュームしますか?")});
        EXPECT_EQ(messages.buttons[0], QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // f.bin always starts, and e.bin adds a second download unless the answer was Cancel.
        ASSERT_EQ(node->theFileReceiveList.GetSize(), before + (c.started ? 2 : 1));
        if (c.started) {
            // e.bin was selected first, so the first download added in this round is e.bin's.
            EXPECT_EQ(Download(*node, before)->GetItemInfo().GetPath(), c.path);
        }
        // Each started download is let go again, so the next case asks anew.
        while (node->theFileReceiveList.GetSize() > 0)
            node->theFileReceiveList.RemoveAt(0);
    }
}

TEST(SearchPage, RowsThatCannotGoAreToldOncePerRowAndStartNothing) {
    TestNode node;
    CNodeActions actions(*node);
    // Three files on a port-0 node, to which there is no control connection.
    LoadList(*node, {"x1.bin", "x2.bin", "x3.bin"}, "127.0.0.1", "0");
    // Every selected row is refused, so the number of messages equals the number of rows a command
    // reached.
    HostedPage<CTabDlgSearch> hosted(actions);
    hosted.page->AddSearch("bin");
    CTabDlgSearchChild& result = *hosted.page->ResultPage(0);
    const QString portZero = QStringLiteral("ポート0です。アップ依頼モードを利用してください");
    const QString noControl = QStringLiteral("制御モードで接続されていません");
    // Plain and resume commands refuse a port-0 node with one text. The up-request commands refuse
    // it with another, since no control connection exists.
    struct Case {
        int command;
        QString text;
    } cases[] = {
        {CTabDlgSearchChild::kCmdDownload, portZero},
        {CTabDlgSearchChild::kCmdResume, portZero},
        {CTabDlgSearchChild::kCmdDownloadUpRequest, noControl},
        {CTabDlgSearchChild::kCmdResumeUpRequest, noControl},
    };
    for (const Case& c : cases) {
        Messages messages;
        // The dialog would reject if shown, but a row is refused before any file is offered.
        ResumeDialogAnswer answer([](CResumeFileDlg& dialog) { dialog.reject(); });
        SelectNames(result.List(), {"x1.bin", "x2.bin", "x3.bin"});
        result.Command(c.command)->trigger();
        EXPECT_EQ(messages.texts, (QStringList{c.text, c.text, c.text})) << c.command;
        EXPECT_EQ(answer.seen, 0) << "no file is asked for";
        EXPECT_EQ(node->theFileReceiveList.GetSize(), 0u);
    }
    // Nothing selected: nothing happens.
    Messages messages;
    // With no selection the command shows nothing and starts nothing.
    result.List().clearSelection();
    result.Command(CTabDlgSearchChild::kCmdDownload)->trigger();
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST(SearchPage, CancelInTheResumeDialogSkipsOnlyThatRow) {
    TestNode node;
    CNodeActions actions(*node);
    LoadList(*node, {"g.bin", "h.bin"});
    HostedPage<CTabDlgSearch> hosted(actions);
    hosted.page->AddSearch("bin");
    CTabDlgSearchChild& result = *hosted.page->ResultPage(0);
    // Cache files of that size, so the dialog has something to offer.
    const std::string gCache = CachePath(node->ProgramFolder(), "g.bin", 100);
    // Only g.bin has a cache, of size 100.
    MakeDirs(CacheFolder(node->ProgramFolder()));
    WriteBytes(gCache, std::string(100, 'x'));
    WriteBytes(gCache + ".prog", std::string(65, '\0'));

    int dialogs = 0;
    // The second dialog, for h.bin, is accepted, yet the download that starts writes into g.bin's
    // cache.
    ResumeDialogAnswer answer([&](CResumeFileDlg& dialog) {
        // The first row's dialog is cancelled, the second's accepted.
        if (dialogs++ == 0)
            dialog.reject();
        else
            dialog.accept();
    });
    Messages messages;
    SelectNames(result.List(), {"g.bin", "h.bin"});
    result.Command(CTabDlgSearchChild::kCmdResume)->trigger();
    // A dialog is shown for each of the two rows, including the cancelled one.
    EXPECT_EQ(answer.seen, 2);
    ASSERT_EQ(node->theFileReceiveList.GetSize(), 1u);
    EXPECT_EQ(Download(*node, 0)->GetItemInfo().GetPath(), gCache)
        << "the chosen file is continued, whatever its name";
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST(SearchPage, TheQuickFilterNarrowsATabAndItsCommandsReachOnlyTheRowsShown) {
    TestNode node;
    CNodeActions actions(*node);
    // Four files on a port-0 node: each row a command reaches is refused
    // with a message of its own, so the messages count the rows reached.
    LoadList(*node,
             {platform::Cp932("ＲＥＰＯＲＴ ａ.bin"), "report b.bin",
              platform::Cp932("レポート.bin"), "notes.bin"},
             "127.0.0.1", "0");
    // Four port-0 names, two of them in Cp932: full-width letters, half-width letters and
    // katakana.
    HostedPage<CTabDlgSearch> hosted(actions);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hosted.host));
    hosted.page->AddSearch("bin");
    CTabDlgSearchChild& result = *hosted.page->ResultPage(0);
    CUIListShareFile& list = result.List();
    ASSERT_EQ(list.GetItemCount(), 4);
    ASSERT_NE(result.QuickFilter(), nullptr);

    // Ctrl+F on the search page reaches the field of the tab shown.
    hosted.host.activateWindow();
    // The window must be active before focus checks mean anything. FocusQuickFilter then focuses
    // the field of the tab shown.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&hosted.host));
    EXPECT_TRUE(hosted.page->FocusQuickFilter());
    EXPECT_EQ(QApplication::focusWidget(), result.QuickFilter());
    // "report" matches both the full-width and the half-width name.
    Type(result.QuickFilter(), QStringLiteral("report"));
    EXPECT_EQ(list.VisibleCount(), 2);
    // Typing appends to the field, so the filter becomes "reportれぽーと", which matches no name.
    Type(result.QuickFilter(), QStringLiteral("れぽーと"));
    EXPECT_EQ(list.FilterText(), QStringLiteral("reportれぽーと"));
    EXPECT_EQ(list.VisibleCount(), 0);
    result.QuickFilter()->clear();
    // The hiragana filter matches the katakana name, while all four rows stay in the list.
    Type(result.QuickFilter(), QStringLiteral("れぽーと"));
    EXPECT_EQ(list.GetItemCount(), 4) << "hidden rows stay in the list";
    EXPECT_EQ(list.VisibleCount(), 1) << "hiragana finds the katakana name";
    result.QuickFilter()->clear();
    Type(result.QuickFilter(), QStringLiteral("REPORT"));
    ASSERT_EQ(list.VisibleCount(), 2) << "full-width and half-width alike";
    // While a filter hides rows, the status shows visible rows over all rows.
    EXPECT_EQ(hosted.page->StatusText(), QStringLiteral("ヒット数: 2 / 4"));

    // Every row shown selected (Ctrl+A in the list), then a download
    // command: two rows reached, two messages.
    list.setFocus();
    // Ctrl+A selects only the two rows shown.
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedIndices().size(), 2u);
    const QString portZero = QStringLiteral("ポート0です。アップ依頼モードを利用してください");
    {
        Messages messages;
        // The command reaches only the two selected, visible rows, so two refusals appear.
        result.Command(CTabDlgSearchChild::kCmdDownload)->trigger();
        EXPECT_EQ(messages.texts, (QStringList{portZero, portZero}));
    }
    // Sorting by name orders the rows shown and keeps the others.
    list.OnColumnClick(CUIListShareFile::kColumnName);
    // Sorting by name keeps all four rows and the filter's two visible ones.
    EXPECT_EQ(list.VisibleCount(), 2);
    EXPECT_EQ(list.GetItemCount(), 4);

    // Escape in the field shows every row again; the selection stays.
    result.QuickFilter()->setFocus();
    // Escape clears the filter. The status drops the " / " part, and the two selected rows stay
    // selected.
    QTest::keyClick(result.QuickFilter(), Qt::Key_Escape);
    EXPECT_TRUE(list.FilterText().isEmpty());
    EXPECT_EQ(list.VisibleCount(), 4);
    EXPECT_EQ(hosted.page->StatusText(), QStringLiteral("ヒット数: 4"));
    EXPECT_EQ(list.GetSelectedIndices().size(), 2u);
    {
        Messages messages;
        // Every row is now shown, so Ctrl+A selects four and the command brings four refusals.
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        result.Command(CTabDlgSearchChild::kCmdDownload)->trigger();
        EXPECT_EQ(messages.texts.size(), 4);
    }

    // The filter holds when the tab is searched again.
    Type(result.QuickFilter(), QStringLiteral("notes"));
    // SearchAgain refills the tab while the "notes" filter stays, leaving one of four shown.
    hosted.page->SearchAgain(0);
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.VisibleCount(), 1);
    EXPECT_EQ(hosted.page->StatusText(), QStringLiteral("ヒット数: 1 / 4"));
    EXPECT_EQ(list.Model()->index(0, 0).data().toString(), QStringLiteral("notes.bin"));
}

// "フォルダをダウンロード" on a selected file downloads every file of the tab
// under that file's folder, the tree kept under the output folder.
TEST(SearchPage, DownloadFolderTakesEveryFileUnderTheSelectedFilesFolder) {
    TwoNodes nodes;
    // A Cp932 folder name with a subfolder, to show that non-ASCII paths come through.
    const std::string folder = platform::Cp932("資料");
    MakeDirs(nodes.b.Dir() / ("share/" + folder + "/sub"));
    // Two files lie inside the folder, one in sub, and outside.bin sits at the share root.
    nodes.Share(folder + "/one.bin", TestBytes(3000, 1));
    nodes.Share(folder + "/sub/two.bin", TestBytes(4000, 2));
    nodes.Share("outside.bin", TestBytes(10, 3));
    TransferDriver driver;
    ASSERT_TRUE(nodes.Fetch(driver, 3));
    HostedPage<CTabDlgSearch> hosted(nodes.actionsA);
    hosted.page->AddSearch("bin");
    CTabDlgSearchChild& result = *hosted.page->ResultPage(0);
    QAction* command = result.Command(CTabDlgSearchChild::kCmdDownloadFolder);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("フォルダをダウンロード"));

    Messages messages;
    SelectNames(result.List(), {"one.bin"});
    command->trigger();
    // Selecting one.bin queues both files under its folder, the one in sub included, and not
    // outside.bin.
    EXPECT_EQ(nodes.actionsA.Views().TransferCount(TransferList::Downloads), 2u);
    // The folder tree is rebuilt under Output: Output/資料/one.bin and Output/資料/sub/two.bin.
    const std::string output = nodes.a.Dir() / ("Output/" + folder);
    ASSERT_TRUE(driver.RunUntil(
        [&] { return PathExists(output + "/one.bin") && PathExists(output + "/sub/two.bin"); }));
    EXPECT_EQ(ReadBytes(output + "/sub/two.bin"), TestBytes(4000, 2));
    EXPECT_FALSE(PathExists(nodes.a.Dir() / "Output/outside.bin"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
}

TEST(SearchPage, ATabsKeywordIsWishedFromTheTabMenuAndItsFindsAreListed) {
    TestNode node;
    CNodeActions actions(*node);
    HostedPage<CTabDlgSearch> hosted(actions);
    CTabDlgSearch& page = *hosted.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hosted.host));
    Messages messages;
    page.AddSearch("song -live");
    const WishActions& wishes = actions.Wishes();
    // Each step names the entry toggled, the check it is set to, and the wish count and
    // autoDownload flag expected afterwards.
    struct Step {
        const char* what;
        bool wished; // the menu entry turned on or off
        bool autoEntry;
        bool on;
        std::size_t count;
        bool autoDownload;
    };
    const Step steps[] = {
        {"wished", true, false, true, 1, false},
        {"downloads by itself", false, true, true, 1, true},
        {"no longer by itself: the wish stays", false, true, false, 1, false},
        {"no longer wished", true, false, false, 0, false},
        {"by itself makes a wish", false, true, true, 1, true},
    };
    for (const Step& s : steps) {
        QAction& entry = s.wished ? page.WishedAction() : page.AutoDownloadAction();
        // The entries' checks are first set from the current tab's wish, as opening the menu
        // would.
        page.FollowWishMarks();
        entry.setChecked(s.on);
        // setChecked alone does not emit triggered, so the signal is emitted by hand to act like a
        // click.
        emit entry.triggered(s.on);
        ASSERT_EQ(wishes.Wishes().size(), s.count) << s.what;
        if (s.count > 0) {
            EXPECT_EQ(wishes.Wishes()[0].autoDownload, s.autoDownload) << s.what;
        }
        // The wished entry stays checked while any wish exists. The automatic entry follows the
        // wish's autoDownload flag.
        EXPECT_EQ(page.WishedAction().isChecked(), s.count > 0) << s.what;
        EXPECT_EQ(page.AutoDownloadAction().isChecked(), s.autoDownload) << s.what;
    }
    EXPECT_TRUE(messages.texts.isEmpty());
    // A keyword without a word to look for is no wish, and the page says so.
    page.AddSearch("x");
    // MarkWished returns NoWishWords for "x" and shows exactly one message.
    EXPECT_EQ(page.MarkWished(true).code, OutcomeCode::NoWishWords);
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("探す言葉 (2バイト以上) がありません")});

    // What the wish found, listed; "song live" is ruled out by its words.
    ASSERT_TRUE(actions.Wishes().SetAutoDownload(0, false).Succeeded());
    // The wish's automatic download is turned off before the list arrives.
    CReceiveDownNodeSock* list = LoadList(*node, {"new song.mp3", "song live.mp3", "other.txt"});
    // ListArrived matches the arrived rows against the wish. "song live.mp3" is ruled out by
    // "-live", leaving one find.
    actions.Wishes().ListArrived("127.0.0.1", list->GetReceived());
    ui::WishFoundDialog dialog(actions);
    // The dialog shows one row: the wish's keyword in column 0 and the file found in column 1.
    ASSERT_EQ(dialog.List().topLevelItemCount(), 1);
    EXPECT_EQ(dialog.List().topLevelItem(0)->text(0), QStringLiteral("song -live"));
    EXPECT_EQ(dialog.List().topLevelItem(0)->text(1), QStringLiteral("new song.mp3"));
}
