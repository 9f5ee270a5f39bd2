// The shared file list of a search tab, the shared folder list and the resume
// dialog: columns, colours, order, widths kept in Setting.ini, and which
// unfinished downloads the dialog offers.
#include "SearchSupport.h"

#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "store/ListWidthSetting.h"
#include "support/NodeFixture.h"
#include "ui/CUIListShareFile.h"
#include "ui/CUIListShareFolder.h"

#include <QHeaderView>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace search_test;

namespace {

// Builds a seven-field share row: name, size, sharing path, time text, then a port, a nick and a
// host, which the tests below show combined in the host column.
CStringArrayData FileRow(const std::string& name, const std::string& size,
                         const std::string& path = "/p", const std::string& time = "1197600000") {
    return {name, size, path, time, "100", "peer", "127.0.0.1"};
}

// Local time is UTC while a test runs.
struct UtcTime {
    // Saves any TZ value, forces UTC and calls tzset so that local-time formatting in the list
    // uses the new zone at once.
    UtcTime() {
        const char* tz = std::getenv("TZ");
        if (tz)
            saved = tz;
        // Kept apart from saved so that an unset TZ is unset again afterwards, rather than set to
        // an empty value.
        had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Restores the zone the process had before, so tests that run later are not left in UTC.
    ~UtcTime() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        // Without this second tzset, the C library would keep using UTC until something else
        // reread TZ.
        tzset();
    }
    bool had = false;
    std::string saved;
};

} // namespace

TEST(ShareFileList, ShowsNameSizeHostAndLocalTimeInItsColours) {
    // Under UTC the time field 1197600000 must read "2007/12/14 02:40" on any machine.
    UtcTime utc;
    TempFolder dir;
    CUIListShareFile list;
    list.SetProgramFolder(dir.Path());
    list.SetUp();
    ASSERT_EQ(list.GetColumnCount(), 4);
    const char* headers[] = {"共有ファイル", "サイズ", "ホスト", "時刻"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(list.Model()->headerData(c, Qt::Horizontal).toString(),
                  QString::fromUtf8(headers[c]));
    // With no LIST_WIDTH entry in Setting.ini, the defaults are used, and each width is written
    // with a trailing comma.
    EXPECT_EQ(list.GetColumnWidthsText(), "300,100,100,100,");
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(0, 0, 0));

    // The first row has "8080x" as its port, yet the host cell shows 8080. The second row has a
    // time that is not a number. The third row is one field short of the seven that FileRow gives.
    list.AddRows({{"a.mp3", "123", "/share/a.mp3", "1197600000", "8080x", "nick", "10.1.2.3"},
                  {"bad time", "1", "/p", "soon", "1", "n", "h"},
                  {"short", "1", "/p", "0", "1", "n"}});
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Cell(list, 0, 0), "a.mp3");
    EXPECT_EQ(Cell(list, 0, 1), "123");
    // The host cell joins nick, host and port as "nick ( host:port )".
    EXPECT_EQ(Cell(list, 0, 2), "nick ( 10.1.2.3:8080 )");
    EXPECT_EQ(Cell(list, 0, 3), "2007/12/14 02:40");
    EXPECT_EQ(Cell(list, 1, 3), "") << "not a time";
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Cell(list, 2, c), "") << "a row of six fields shows nothing";

    const QModelIndex size = list.Model()->index(0, 1);
    const QModelIndex host = list.Model()->index(0, 2);
    // Only size (orange) and host (yellow) set their own foreground. The name and time cells
    // return no colour, so they take the palette's Text colour.
    EXPECT_EQ(list.Model()->data(size, Qt::ForegroundRole).value<QColor>(), QColor(255, 128, 0));
    EXPECT_EQ(list.Model()->data(host, Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 0));
    for (int c : {0, 3}) {
        EXPECT_FALSE(list.Model()->data(list.Model()->index(0, c), Qt::ForegroundRole).isValid())
            << "the list's green";
    }
    EXPECT_EQ(list.palette().color(QPalette::Text), QColor(0, 255, 0));
}

TEST(ShareFileList, SortsSizesByLengthThenTextAndOtherColumnsByTheirField) {
    CUIListShareFile list;
    list.SetUp();
    // The size texts are 100, 9, 10 and 0010. Comparing lengths first puts 9 before 10 before 100
    // before 0010, whereas plain text order would put 0010 first.
    list.AddRows({FileRow("b", "100", "/z", "30"), FileRow("C", "9", "/x", "200"),
                  FileRow("a", "10", "/Y", "1000"), FileRow("d", "0010", "/w", "1")});
    struct Click {
        int column;
        QStringList order;
    } clicks[] = {
        {1, {"C", "a", "b", "d"}}, // 9, 10, 100, 0010
        {1, {"d", "b", "a", "C"}}, // again: descending
        {0, {"a", "b", "C", "d"}}, // another column: ascending, any case
        {2, {"d", "C", "a", "b"}}, // the host column sorts by the sharing path
        {3, {"d", "a", "C", "b"}}, // the time column by its text
    };
    // Each click on the column already sorted flips the direction. A click on another column
    // starts ascending. The list keeps this state between iterations, so the order of clicks
    // matters.
    for (const Click& click : clicks) {
        list.OnColumnClick(click.column);
        EXPECT_EQ(Names(list), click.order) << click.column;
    }
    // Rows added later join unsorted until the list sorts again.
    list.AddRow(FileRow("0", "1"));
    // AddRow places the new row at the end even though the list was sorted by time.
    EXPECT_EQ(Names(list).last(), "0");
    // Resort reapplies the last click (time, ascending) by text. "1" < "1000" < "1197600000" <
    // "200" < "30" gives d, a, 0, C, b.
    list.Resort();
    EXPECT_EQ(Names(list), (QStringList{"d", "a", "0", "C", "b"})) << "by time text again";
}

TEST(ShareFileList, SharesTheRowsOfTheSearchInsteadOfCopyingThem) {
    TestNode node;
    CNodeActions actions(*node);
    // Two separate received lists are loaded, so the matches span both of them.
    LoadList(*node, {"Live one.mp3", "two.mp3", "three.ogg"});
    LoadList(*node, {"four.MP3"});
    CUIListShareFile list;
    list.SetUp();
    // "mp3 -live" keeps names containing mp3 in any case and drops those containing live. This
    // leaves two.mp3 and four.MP3.
    list.ShowMatches(actions, "mp3 -live");
    EXPECT_EQ(Names(list), (QStringList{"two.mp3", "four.MP3"}));
    const auto hits = actions.Search().ShowMatches("mp3 -live");
    ASSERT_EQ(hits.size(), 2u);
    // Pointer equality, not equal contents, shows that the list holds the search's own row
    // objects.
    EXPECT_EQ(list.GetHit(0).get(), hits[0].get()) << "the very row of the fetched list";
    // ItemDataAt gives the index into the list's table of rows, and GetTableRow resolves that
    // index back to the shared row.
    EXPECT_EQ(list.GetTableRow(static_cast<int>(list.ItemDataAt(1))), hits[1].get());
    // ShowMatches appends; the caller empties the list first.
    list.ShowMatches(actions, "-l");
    EXPECT_EQ(list.GetItemCount(), 5);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetHit(0), nullptr);
    list.ShowMatches(actions, "");
    EXPECT_EQ(list.GetItemCount(), 0) << "an empty keyword lists nothing";
    list.ShowMatches(actions, "x");
    EXPECT_EQ(list.GetItemCount(), 4) << "one letter lists everything";
    // The rows shown outlive the fetched lists.
    node->theListReceiveList.RemoveAll();
    EXPECT_EQ(Cell(list, 3, 0), "four.MP3");
}

TEST(ShareLists, WidthsComeFromSettingIniAndAreWrittenBackAtClose) {
    TempFolder dir;
    // "250,,0,x" keeps 250. The empty entry, the zero and the non-number each fall back to the
    // default of 100. The folder entry gives only its first width, so the second is defaulted.
    WriteBytes(dir / "Setting.ini",
               "[LIST_SHARE_FILE]\r\nLIST_WIDTH=250,,0,x\r\n[LIST_SHARE_FOLDER]\r\n"
               "LIST_WIDTH=333\r\n");
    {
        CUIListShareFile files;
        files.SetProgramFolder(dir.Path());
        files.SetUp();
        EXPECT_EQ(files.GetColumnWidthsText(), "250,100,100,100,");
        // The width changes are made inside a scope so that both lists are destroyed, and write
        // Setting.ini, before the reads below.
        files.header()->resizeSection(3, 77);
        CUIListShareFolder folders;
        folders.SetProgramFolder(dir.Path());
        folders.SetUp();
        EXPECT_EQ(folders.GetColumnWidthsText(), "333,100,");
        folders.header()->resizeSection(1, 44);
    }
    EXPECT_EQ(ReadListWidth(dir.Path(), "LIST_SHARE_FILE", ""), "250,100,100,77,");
    EXPECT_EQ(ReadListWidth(dir.Path(), "LIST_SHARE_FOLDER", ""), "333,44,");
    // And they are what the next lists start with.
    CUIListShareFolder again;
    again.SetProgramFolder(dir.Path());
    again.SetUp();
    // The next list reads the widths written at close, not the defaults.
    EXPECT_EQ(again.GetColumnWidthsText(), "333,44,");
}

TEST(ShareFolderList, ShowsFoldersWithTheirCountsInOrange) {
    TempFolder dir;
    CUIListShareFolder list;
    list.SetProgramFolder(dir.Path());
    list.SetUp();
    EXPECT_EQ(list.Model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("共有フォルダ"));
    EXPECT_EQ(list.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ファイル数"));
    // The folder list's own defaults are 420 for the folder column and 100 for the count column.
    EXPECT_EQ(list.GetColumnWidthsText(), "420,100,");
    list.AddRows({{"/music", "12"}, {"/Docs", "3"}});
    EXPECT_EQ(Cell(list, 0, 0), "/music");
    EXPECT_EQ(Cell(list, 0, 1), "12");
    EXPECT_EQ(list.Model()->data(list.Model()->index(0, 1), Qt::ForegroundRole).value<QColor>(),
              QColor(255, 128, 0));
    EXPECT_FALSE(list.Model()->data(list.Model()->index(0, 0), Qt::ForegroundRole).isValid());
    // Counts sort as text.
    list.AddRow({"/a", "100"});
    // As text, "100" < "12" < "3", which gives /a, /music, /Docs, unlike a numeric order.
    list.OnColumnClick(1);
    EXPECT_EQ(Names(list), (QStringList{"/a", "/music", "/Docs"}));
    // A plain byte order would put "/Docs" before "/a". The expected result shows that folders are
    // compared without regard to case.
    list.OnColumnClick(0);
    EXPECT_EQ(Names(list), (QStringList{"/a", "/Docs", "/music"}));
}

// The folders are read back by their field, in the order shown, whatever
// the rows hold beside them.
TEST(ShareFolderList, SharesAndFoldersGoInAndComeBackInTheOrderShown) {
    TempFolder dir;
    CUIListShareFolder list;
    list.SetProgramFolder(dir.Path());
    list.SetUp();
    // ShowShares takes numeric counts and shows them as text. AddFolder below adds a row whose
    // count cell is empty.
    list.ShowShares({{"/music", 12}, {"/Docs", 0}, {"/Zeta", 3}});
    list.AddFolder("/new");
    struct Case {
        int row;
        const char* folder;
        const char* count;
    };
    const Case cases[] = {
        {0, "/music", "12"}, {1, "/Docs", "0"}, {2, "/Zeta", "3"},
        {3, "/new", ""},     {4, "", ""},       {-1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.FolderAt(c.row), c.folder) << c.row;
        if (c.row >= 0 && c.row < list.GetItemCount()) {
            EXPECT_EQ(Cell(list, c.row, 1), QString::fromUtf8(c.count)) << c.row;
        }
    }
    EXPECT_EQ(list.Folders(), (std::vector<std::string>{"/music", "/Docs", "/Zeta", "/new"}));

    // Sorted by the folder: read in the new order.
    list.OnColumnClick(0);
    EXPECT_EQ(list.Folders(), (std::vector<std::string>{"/Docs", "/music", "/new", "/Zeta"}));
    EXPECT_EQ(list.FolderAt(0), "/Docs");

    // Shown again: the old rows go.
    list.ShowShares({{"/only", 1}});
    EXPECT_EQ(list.Folders(), std::vector<std::string>{"/only"});
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("1"));
}

TEST(ResumeDialog, OffersTheUnfinishedFilesOfThatSizeWithTheirCompleteBytes) {
    TestNode node;
    CNodeActions actions(*node);
    const std::string cache = CacheFolder(node->ProgramFolder());
    MakeDirs(cache);
    // An unfinished download is named "name__incomplete__size". The filter is compared with the
    // size part.
    WriteBytes(cache + "a.bin__incomplete__2500000", "");
    WriteBytes(cache + "a.bin__incomplete__2500000.prog",
               std::string(64, '\0') + std::string("\x02\x02\x00", 3));
    WriteBytes(cache + "b.bin__incomplete__999", "");
    // The dialog is expected to list this file as "a(2).bin", with the extension in lower case.
    WriteBytes(cache + "a(2).BIN__incomplete__2500000", "");
    // This file has no __incomplete__ marker, so it is never offered, even though its name
    // contains the size.
    WriteBytes(cache + "finished 2500000.bin", "");

    struct Case {
        std::string filter;
        QStringList names;
    } cases[] = {
        {"2500000", {"a.bin", "a(2).bin"}},
        {"999", {"b.bin"}},
        {"", {"a.bin", "a(2).bin", "b.bin"}},
    };
    for (const Case& c : cases) {
        CResumeFileDlg dialog(actions);
        dialog.SetFilter(c.filter);
        dialog.open();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ファイル指定"));
        QStringList names = Names(dialog.List());
        // Both lists are sorted before comparing because the test does not rely on the dialog's
        // row order.
        QStringList sorted = names;
        sorted.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.filter;
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        EXPECT_EQ(dialog.List().GetNextSelected(-1), 0) << "the first is selected";
        // Only this case picks a file and accepts. The others cancel, and the path must then stay
        // empty.
        if (c.filter == "2500000") {
            const int a = static_cast<int>(names.indexOf("a.bin"));
            EXPECT_EQ(Cell(dialog.List(), a, 1), "2000000");
            // The other one had no progress file: made with no blocks.
            EXPECT_EQ(Cell(dialog.List(), static_cast<int>(names.indexOf("a(2).bin")), 1), "0");
            dialog.List().clearSelection();
            dialog.List().SelectItem(a);
            dialog.OkButton()->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // The returned path is the full cache file name, marker and size included, not the
            // shown name.
            EXPECT_EQ(dialog.GetSelectedPath(), cache + "a.bin__incomplete__2500000");
        } else {
            dialog.reject();
            EXPECT_EQ(dialog.GetSelectedPath(), "");
        }
    }
}

TEST(ResumeDialog, NothingToOfferLeavesOnlyCancelAndAClearedSelectionGivesNoPath) {
    TestNode node;
    CNodeActions actions(*node);
    {
        // No cache folder at all.
        CResumeFileDlg dialog(actions);
        dialog.SetFilter("5");
        dialog.open();
        EXPECT_EQ(dialog.List().GetItemCount(), 0);
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        EXPECT_TRUE(dialog.CancelButton()->isEnabled());
        dialog.CancelButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.GetSelectedPath(), "");
    }
    const std::string cache = CacheFolder(node->ProgramFolder());
    MakeDirs(cache);
    WriteBytes(cache + "c.bin__incomplete__5", "");
    CResumeFileDlg dialog(actions);
    dialog.SetFilter("5");
    dialog.open();
    ASSERT_EQ(dialog.List().GetItemCount(), 1);
    // The resume list shows two columns with widths of 300 and 100.
    EXPECT_EQ(dialog.List().GetColumnWidthsText(), "300,100,");
    // With the selection cleared, OK still accepts, but GetSelectedPath gives an empty path.
    dialog.List().clearSelection();
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetSelectedPath(), "");
}
