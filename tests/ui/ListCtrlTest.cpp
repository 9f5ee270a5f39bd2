// The list base: widths, sorting by header clicks, deleting the selection,
// refreshing without losing the selection, colours, menus and drops.
#include "platform/CodePage.h"
#include "support/TempFolder.h"
#include "ui/CListCtrlBase.h"
#include "ui/CListCtrlEx.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

// A list of live values: item data is a key, the cells show the value of
// that key at the moment they are asked for.
class ValueList : public CListCtrlBase {
public:
    // Column 0 is left-aligned and column 1 right-aligned; ListLook later checks that the model
    // reports this right alignment for column 1.
    ValueList() {
        InsertColumn(QStringLiteral("名前"), Qt::AlignLeft, 100);
        InsertColumn(QStringLiteral("値"), Qt::AlignRight, 60);
    }
    // The cells are read live: a key missing from values gives an empty text, column 0 shows "k"
    // followed by the key, and every other column shows the key's current value, so changing
    // values changes what the next read returns.
    QString GetCellText(ItemData item, int column) const override {
        auto it = values.find(item);
        if (it == values.end())
            return {};
        return column == 0 ? QStringLiteral("k%1").arg(item) : QString::number(it->second);
    }
    // Rows are ordered by value whatever column was clicked, and the order is negated when
    // descending; every listed item needs an entry in values, because at() throws for a missing
    // key.
    int CompareItems(ItemData a, ItemData b) const override {
        int order = values.at(a) < values.at(b) ? -1 : values.at(a) > values.at(b) ? 1 : 0;
        return SortDescending() ? -order : order;
    }
    // Records each path the base passes on, so ListDrop can compare them.
    void OnDropFile(const std::string& path) override { dropped.push_back(path); }
    // Keys 0 to count-1 get values equal to themselves and are appended in one call, so until a
    // sort row r shows "kr" and r.
    void Fill(int count) {
        std::vector<ItemData> keys;
        for (int i = 0; i < count; ++i) {
            values[static_cast<ItemData>(i)] = i;
            keys.push_back(static_cast<ItemData>(i));
        }
        AppendItems(keys);
    }
    std::map<ItemData, int> values;
    std::vector<std::string> dropped;
};

// Reads the display text of a model row, which is what the view paints for that row.
QString Cell(const CListCtrlBase& list, int row, int column = 0) {
    return list.Model()->data(list.Model()->index(row, column)).toString();
}

// Collects one column's texts in model row order, top to bottom.
QStringList Column(const CListCtrlBase& list, int column = 0) {
    QStringList texts;
    for (int r = 0; r < list.GetItemCount(); ++r)
        texts << Cell(list, r, column);
    return texts;
}

// Clicks the middle of the header section in viewport coordinates; section positions and sizes
// only mean something once the list is sized and shown, which the sorting tests do first.
void ClickHeader(CListCtrlBase& list, int column) {
    QHeaderView* header = list.header();
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
              header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Clearing first makes the selection exactly the given rows; ViewIndex turns a list row into the
// index the selection model uses, and whole rows are selected.
void Select(CListCtrlBase& list, std::initializer_list<int> rows) {
    list.selectionModel()->clearSelection();
    for (int r : rows)
        list.selectionModel()->select(list.ViewIndex(r),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Each literal goes through platform::Cp932 before it is stored, so the Japanese and full-width
// fields enter the row in that code page.
CStringArrayData Row(std::initializer_list<const char*> fields) {
    CStringArrayData row;
    for (const char* f : fields)
        row.push_back(platform::Cp932(f));
    return row;
}

struct WidthCase {
    const char* text;
    std::vector<int> widths;
};

} // namespace

TEST(ListWidths, TextsFallBackPerColumn) {
    const std::vector<int> defaults{140, 55, 90};
    // Worked cases with defaults 140,55,90: in "0,abc,7," the zero and the non-number fall back,
    // giving 140,55,7; "12x,,33" keeps the leading 12 and fills the empty field with 55; -5 and
    // 70000 fall back; fields beyond the third are ignored, and missing ones take their column's
    // default.
    const WidthCase cases[] = {
        {"140,55,90,", {140, 55, 90}},
        {"200,60,70", {200, 60, 70}},
        {"", {140, 55, 90}},
        {"300,100", {300, 100, 90}},
        {"300", {300, 55, 90}},
        {"0,abc,7,", {140, 55, 7}},
        {"12x,,33", {12, 55, 33}},
        {"-5,5,5", {140, 5, 5}},
        // The comma search starts at the second character: a leading comma
        // is not counted.
        {",5,6", {140, 6, 90}},
        {"1,2,3,4,5,", {1, 2, 3}},
        {"70000,20,", {140, 20, 90}},
    };
    // Three columns are asked for in every case, and the text is printed when a case fails.
    for (const WidthCase& c : cases)
        EXPECT_EQ(ParseColumnWidths(c.text, defaults, 3), c.widths) << c.text;
}

TEST(ListWidths, AppliedWidthsComeBackAsText) {
    ValueList list;
    // ValueList brings two columns; this third one makes three widths to apply.
    list.InsertColumn(QStringLiteral("三"), Qt::AlignLeft, 10);
    list.ApplyColumnWidths("140,55,90,", {1, 2, 3});
    EXPECT_EQ(list.GetColumnWidthsText(), "140,55,90,");
    // "300" sets only the first column; the other two come from this call's defaults, 30 and 40,
    // not from the 55 and 90 applied before, and the text always ends with a comma.
    list.ApplyColumnWidths("300", {20, 30, 40});
    EXPECT_EQ(list.GetColumnWidthsText(), "300,30,40,");
}

TEST(ListWidths, ASharedListWritesItsWidthsWhenItGoesOthersDoNot) {
    TempFolder folder;
    // An existing section written with CRLF line ends, which must survive untouched.
    WriteBytes(folder / "Setting.ini", "[SET_SERVER]\r\nFILE_PORT=100\r\n");
    {
        ValueList list;
        list.BindWidthSetting(folder.Path(), "LIST_SHARE_FOLDER", true);
        // Nothing is stored yet under this section, so the defaults 420 and 100 apply.
        list.LoadColumnWidths("", {420, 100});
        EXPECT_EQ(list.GetColumnWidthsText(), "420,100,");
    }
    // The list bound with true wrote its widths as it was destroyed, adding a new section after
    // the existing content, CRLF included.
    EXPECT_EQ(ReadBytes(folder / "Setting.ini"),
              "[SET_SERVER]\r\nFILE_PORT=100\r\n[LIST_SHARE_FOLDER]\r\nLIST_WIDTH=420,100,\r\n");
    {
        ValueList list;
        list.BindWidthSetting(folder.Path(), "LIST_SHARE_FOLDER", true);
        // The stored 420,100 wins over the defaults 1 and 2.
        list.LoadColumnWidths("", {1, 2});
        EXPECT_EQ(list.GetColumnWidthsText(), "420,100,") << "read back";
        // Resizing before the scope ends makes the write at destruction carry 333.
        list.header()->resizeSection(0, 333);
    }
    EXPECT_NE(ReadBytes(folder / "Setting.ini").find("LIST_WIDTH=333,100,"), std::string::npos);

    const std::string before = ReadBytes(folder / "Setting.ini");
    {
        ValueList list;
        // Bound with false: the resize below must leave the file byte for byte as it was.
        list.BindWidthSetting(folder.Path(), "LIST_CTRL_UP", false);
        list.LoadColumnWidths("", {140, 55});
        list.header()->resizeSection(0, 10);
    }
    EXPECT_EQ(ReadBytes(folder / "Setting.ini"), before);
}

TEST(ListSorting, HeaderClicksSortAndFlipTheDirection) {
    CListCtrlEx list;
    list.InsertColumn(QStringLiteral("名前"), Qt::AlignLeft, 100);
    list.InsertColumn(QStringLiteral("サイズ"), Qt::AlignLeft, 60);
    list.AddRows({Row({"b", "2"}), Row({"A", "3"}), Row({"c", "1"}), Row({"ｂ"})});
    list.resize(400, 300);
    list.show();
    EXPECT_EQ(list.SortColumn(), -1);
    Select(list, {0});

    ClickHeader(list, 0);
    EXPECT_EQ(Column(list), (QStringList{"A", "b", "c", "ｂ"}));
    EXPECT_EQ(list.SortColumn(), 0);
    EXPECT_FALSE(list.SortDescending());
    ClickHeader(list, 0);
    EXPECT_EQ(Column(list), (QStringList{"ｂ", "c", "b", "A"}));
    EXPECT_TRUE(list.SortDescending());
    // Sorting on column 1 compares "2", "3", "1" and the missing field, which counts as empty and
    // so comes first: ｂ, c (1), b (2), A (3).
    ClickHeader(list, 1);
    EXPECT_EQ(Column(list), (QStringList{"ｂ", "c", "b", "A"})) << "a missing field is empty";
    EXPECT_EQ(list.SortColumn(), 1);
    EXPECT_FALSE(list.SortDescending()) << "another column sorts ascending";
    ClickHeader(list, 1);
    EXPECT_EQ(Column(list), (QStringList{"A", "b", "c", "ｂ"}));

    // The selected item moved with its row.
    ASSERT_EQ(list.GetSelectedIndices().size(), 1u);
    // After the last ascending sort "b" sits at row 1. The item datum of "A" is 1 because it was
    // the second row added, and each added row's datum is its place in the table, starting at 0.
    EXPECT_EQ(Cell(list, list.GetSelectedIndices()[0]), QStringLiteral("b"));
    // The sort role keeps the item's datum, not its text.
    EXPECT_EQ(
        list.Model()->data(list.Model()->index(0, 0), CListModel::kItemDataRole).toULongLong(), 1u);
}

// Values that move while the rows are sorted (a transfer's figures change on
// its own thread) make the comparison inconsistent. The order is then
// approximate, but every row stays, once, and the sort stays inside the rows
// (the sanitizer builds would see a stray read or write).
TEST(ListSorting, ValuesThatMoveDuringTheSortLoseNoRow) {
    // The comparison returns -1, 0 or 1 at random for distinct items, so it contradicts itself;
    // the fixed seed makes every run draw the same sequence, and the generator is mutable because
    // CompareItems is const.
    struct MovingList : ValueList {
        int CompareItems(ItemData a, ItemData b) const override {
            const int order = static_cast<int>(draws() % 3) - 1;
            return a == b ? 0 : order;
        }
        mutable std::mt19937 draws{7};
    } list;
    list.Fill(3000);
    list.resize(400, 300);
    list.show();
    // Each click flips the direction; after every sort all 3000 distinct item data must still be
    // present, each exactly once.
    for (int click = 0; click < 4; ++click) {
        ClickHeader(list, 1);
        std::set<CListModel::ItemData> seen;
        for (int row = 0; row < list.GetItemCount(); ++row)
            seen.insert(list.ItemDataAt(row));
        EXPECT_EQ(list.GetItemCount(), 3000);
        EXPECT_EQ(seen.size(), 3000u);
    }
}

TEST(ListSorting, RowsTextsAndTable) {
    CListCtrlEx list;
    list.InsertColumn(QStringLiteral("名前"), Qt::AlignLeft, 100);
    // The empty row takes table entry 0 but no list item, so the next row is entry 1: it is list
    // row 0, carries datum 1 and image 3, and the table holds 2.
    EXPECT_EQ(list.AddRow(CStringArrayData{}), -1) << "a row without fields gets no item";
    EXPECT_EQ(list.AddRow(Row({"共有", "x"}), 3), 0);
    EXPECT_EQ(list.GetTableSize(), 2);
    EXPECT_EQ(list.ItemDataAt(0), 1u);
    EXPECT_EQ(list.GetRowImage(1), 3);
    EXPECT_EQ(list.GetCellText(1, 0), QStringLiteral("共有"));
    // A column past the row's fields, or an entry not in the table, gives an empty text, and an
    // unknown entry gives no row.
    EXPECT_EQ(list.GetCellText(1, 5), QString());
    EXPECT_EQ(list.GetCellText(9, 0), QString());
    EXPECT_EQ(list.GetTableRow(9), nullptr);
}

TEST(ListDelete, TheRowAfterTheLastDeletedIsSelected) {
    struct Case {
        std::initializer_list<int> selected;
        QString selectedAfter; // empty: nothing selected
        int countAfter;
    };
    // Traced on k0..k9: deleting k2, k3 and k7 selects k8, the row after the last one deleted;
    // when nothing follows, as with k8 and k9, the row before is taken, k7; deleting everything
    // selects nothing.
    const Case cases[] = {
        {{2, 3, 7}, QStringLiteral("k8"), 7},
        {{8, 9}, QStringLiteral("k7"), 8},
        {{0}, QStringLiteral("k1"), 9},
        {{9}, QStringLiteral("k8"), 9},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, QString(), 0},
    };
    for (const Case& c : cases) {
        ValueList list;
        list.Fill(10);
        Select(list, c.selected);
        list.DeleteSelected();
        EXPECT_EQ(list.GetItemCount(), c.countAfter);
        std::vector<int> after = list.GetSelectedIndices();
        if (c.selectedAfter.isEmpty()) {
            EXPECT_TRUE(after.empty());
            continue;
        }
        ASSERT_EQ(after.size(), 1u) << c.selectedAfter.toStdString();
        EXPECT_EQ(Cell(list, after[0]), c.selectedAfter);
        // The current index moves to the selected row too.
        EXPECT_EQ(list.currentIndex().row(), after[0]);
    }
    // With no selection, DeleteSelected removes nothing.
    ValueList list;
    list.Fill(3);
    list.DeleteSelected();
    EXPECT_EQ(list.GetItemCount(), 3) << "nothing selected, nothing deleted";
}

TEST(ListDelete, DeletingInASortedListSortsAgain) {
    ValueList list;
    list.Fill(6);
    list.OnColumnClick(1);
    list.OnColumnClick(1); // descending: k5 .. k0
    // Descending order is k5, k4, k3, k2, k1, k0; deleting k4 and k3 leaves k2 after the last
    // deleted, now at row 1, and that row is selected.
    Select(list, {1, 2});  // k4, k3
    list.DeleteSelected();
    EXPECT_EQ(Column(list), (QStringList{"k5", "k2", "k1", "k0"}));
    ASSERT_EQ(list.GetSelectedIndices(), std::vector<int>{1});
    // The search starts after the row given: after -1 it finds 1, after 1 there is none and it
    // gives -1.
    EXPECT_EQ(list.GetNextSelected(-1), 1);
    EXPECT_EQ(list.GetNextSelected(1), -1);
}

TEST(ListRefresh, OnlyChangedRowsAreSignalledAndTheSelectionStays) {
    ValueList list;
    list.resize(300, 200);
    list.show();
    list.Fill(1000);
    Select(list, {10, 500});
    list.selectionModel()->setCurrentIndex(list.ViewIndex(500), QItemSelectionModel::NoUpdate);
    // The list is scrolled so that the scroll position is nonzero, which lets the test see whether
    // the refresh keeps it.
    list.scrollTo(list.ViewIndex(400), QAbstractItemView::PositionAtTop);
    const int scroll = list.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    QSignalSpy changed(list.Model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list.Model(), &QAbstractItemModel::modelReset);
    QSignalSpy layout(list.Model(), &QAbstractItemModel::layoutChanged);
    // No value has changed, so no row is signalled and the count is 0.
    EXPECT_EQ(list.RefreshRows(), 0);
    EXPECT_EQ(changed.count(), 0);

    // Keys 3, 4 and 5 are adjacent and form one run; 900 forms another, so two signals.
    for (int k : {3, 4, 5, 900})
        list.values[static_cast<CListModel::ItemData>(k)] += 1000;
    EXPECT_EQ(list.RefreshRows(), 2);
    ASSERT_EQ(changed.count(), 2);
    auto range = [&](int i) {
        auto from = changed.at(i).at(0).value<QModelIndex>();
        auto to = changed.at(i).at(1).value<QModelIndex>();
        return std::make_pair(from.row(), to.row());
    };
    EXPECT_EQ(range(0), std::make_pair(3, 5));
    EXPECT_EQ(range(1), std::make_pair(900, 900));

    // More than half changed: one signal for all.
    changed.clear();
    // All 1000 rows change, more than half, so one signal covers rows 0 to 999.
    for (auto& [key, value] : list.values)
        value += 1;
    EXPECT_EQ(list.RefreshRows(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(range(0), std::make_pair(0, 999));

    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(list.GetSelectedIndices(), (std::vector<int>{10, 500}));
    EXPECT_EQ(list.currentIndex().row(), 500);
    EXPECT_EQ(list.verticalScrollBar()->value(), scroll);
    // Key 3 started at 3, gained 1000, then 1, giving 1004.
    EXPECT_EQ(Cell(list, 3, 1), QStringLiteral("1004"));
}

TEST(ListRefresh, RemovalsGoBottomUpInRunsAndInsertionsInOne) {
    ValueList list;
    list.Fill(10);
    Select(list, {6});
    QSignalSpy removed(list.Model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list.Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list.Model(), &QAbstractItemModel::modelReset);
    // Traced: the duplicate 2 counts once, and the rows are removed from the bottom up, row 8, row
    // 5, then 1 to 2 as one run, giving three signals whose arguments 1 and 2 are the first and
    // last row.
    list.RemoveItems({8, 1, 2, 5, 2});
    ASSERT_EQ(removed.count(), 3);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 8);
    EXPECT_EQ(removed.at(1).at(1).toInt(), 5);
    EXPECT_EQ(removed.at(2).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(2).at(2).toInt(), 2);
    EXPECT_EQ(Column(list), (QStringList{"k0", "k3", "k4", "k6", "k7", "k9"}));
    // k6 was row 6; with three rows above it gone it is row 3 and still selected.
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>{3}) << "k6 stays selected";
    EXPECT_EQ(list.FindItemByData(9), 5);
    EXPECT_EQ(list.FindItemByData(8), -1);

    list.values[20] = 20;
    list.values[21] = 21;
    list.AppendItems({20, 21});
    ASSERT_EQ(inserted.count(), 1);
    // Both new rows arrive in one insertion, as rows 6 to 7.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 6);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 7);
    EXPECT_EQ(reset.count(), 0);
}

TEST(ListModel, StaysConsistentWithThousandsOfRows) {
    ValueList list;
    // The tester aborts at the first inconsistency between the model's signals and its data while
    // the mixed work below runs.
    QAbstractItemModelTester tester(list.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.Fill(5000);
    list.OnColumnClick(1);
    list.OnColumnClick(1);
    for (int k = 0; k < 5000; k += 3)
        list.values[static_cast<CListModel::ItemData>(k)] = -k;
    list.RefreshRows();
    list.Resort();
    std::vector<int> some;
    for (int r = 0; r < 5000; r += 7)
        some.push_back(r);
    some.push_back(4999);
    list.RemoveItems(some);
    Select(list, {0, 1, 2, 100, 2000});
    list.DeleteSelected();
    list.values[9000] = 9000;
    list.AppendItems({9000});
    list.Resort();
    // Key 9000 holds the largest value, so after the descending resort it comes first.
    EXPECT_EQ(Cell(list, 0), QStringLiteral("k9000"));
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(ListLook, LightListsHaveZebraRowsDarkListsTheirOwnColours) {
    ValueList list;
    list.Fill(2);
    // The colour the view paints with: the model's, or the list's own.
    auto colour = [&](int row, int role) {
        QVariant value = list.Model()->data(list.Model()->index(row, 0), role);
        if (value.isValid())
            return value.value<QColor>();
        return list.palette().color(role == Qt::BackgroundRole ? QPalette::Base : QPalette::Text);
    };
    // A light list paints its rows in alternating colours: light blue on row 0, white on row 1,
    // with black text.
    EXPECT_EQ(colour(0, Qt::BackgroundRole), QColor(220, 234, 245));
    EXPECT_EQ(colour(1, Qt::BackgroundRole), QColor(Qt::white));
    EXPECT_EQ(colour(0, Qt::ForegroundRole), QColor(Qt::black));

    list.SetDarkLook();
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(list.palette().color(QPalette::Text), QColor(0, 255, 0));
    // The dark look takes its colours from the palette alone, so the model gives no background or
    // foreground.
    EXPECT_FALSE(list.Model()->data(list.Model()->index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(list.Model()->data(list.Model()->index(1, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(list.uniformRowHeights());
    EXPECT_FALSE(list.rootIsDecorated());
    EXPECT_FALSE(list.header()->sectionsMovable());
    EXPECT_EQ(list.Model()->data(list.Model()->index(0, 1), Qt::TextAlignmentRole).toInt() &
                  Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
}

TEST(ListMenu, ARightClickShowsThePagesMenuOrNothing) {
    ValueList list;
    list.resize(300, 200);
    list.show();
    list.Fill(3);
    // The centre of row 1 in viewport coordinates; the event also carries its global position.
    QPoint at = list.visualRect(list.ViewIndex(1)).center();
    QContextMenuEvent noMenu(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &noMenu);
    // With no menu set, a right click opens nothing.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QMenu menu;
    menu.addAction(QStringLiteral("リスト取得"));
    list.SetContextMenu(&menu);
    QContextMenuEvent withMenu(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &withMenu);
    EXPECT_TRUE(menu.isVisible());
    // Closing it keeps the popup from staying open after the test.
    menu.close();
}

TEST(ListDrop, DroppedLocalFilesReachOnDropFile) {
    ValueList list;
    list.SetUp();
    list.resize(300, 200);
    list.show();
    QMimeData mime;
    // A local folder and a web link: only the local path must reach OnDropFile, converted to
    // Cp932.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/フォルダ")),
                  QUrl(QStringLiteral("https://example.com/x"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    EXPECT_EQ(list.dropped, std::vector<std::string>{platform::Cp932("/tmp/フォルダ")});
    // Here SetUp was called, so the headers can be moved, unlike the list in ListLook, which only
    // had its constructor run.
    EXPECT_TRUE(list.header()->sectionsMovable()) << "the base set-up moves headers";
}
