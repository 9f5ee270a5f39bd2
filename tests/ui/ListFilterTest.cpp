// The lists' quick filter: what a typed text finds among names of every width
// and both kana, the field's keys, and what the selection, sorting and the
// commands reach while rows are hidden.
#include "support/EventLoopWait.h"
#include "ui/CListCtrlBase.h"
#include "ui/CListCtrlEx.h"
#include "ui/CListFilterEdit.h"
#include "ui/FilterFold.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// A list of names that can change: item data is a key, column 0 its name,
// column 1 a number to sort by.
class NameList : public CListCtrlBase {
public:
    NameList() {
        InsertColumn(QStringLiteral("名前"), Qt::AlignLeft, 160);
        InsertColumn(QStringLiteral("値"), Qt::AlignRight, 60);
        resize(300, 300);
    }
    QString GetCellText(ItemData item, int column) const override {
        auto it = names.find(item);
        if (it == names.end())
            return {};
        return column == 0 ? it->second : QString::number(static_cast<int>(item));
    }
    int CompareItems(ItemData a, ItemData b) const override {
        const int order = a < b ? -1 : (a > b ? 1 : 0);
        return SortDescending() ? -order : order;
    }
    void Add(const QStringList& texts) {
        std::vector<ItemData> keys;
        for (const QString& text : texts) {
            const auto key = static_cast<ItemData>(names.size());
            names[key] = text;
            keys.push_back(key);
        }
        AppendItems(keys);
    }
    std::map<ItemData, QString> names;
};

// Column 0 of the rows shown, top to bottom.
QStringList Shown(const CListCtrlBase& list) {
    QStringList texts;
    for (int r = 0; r < list.VisibleCount(); ++r)
        texts << list.Model()->index(r, 0).data().toString();
    return texts;
}

QStringList NamesOf(const NameList& list, const std::vector<int>& rows) {
    QStringList texts;
    for (int row : rows)
        texts << list.names.at(list.ItemDataAt(row));
    return texts;
}

} // namespace

TEST(QuickFilter, TypedTextsFindNamesOfEveryWidthAndBothKana) {
    NameList list;
    const QString fullLatin = QStringLiteral("ＡＢＣ　ｒｅｐｏｒｔ.txt");
    const QString halfLatin = QStringLiteral("abc Report.TXT");
    const QString halfKana = QStringLiteral("ｶﾞｲﾄﾞﾌﾞｯｸ.pdf");
    const QString katakana = QStringLiteral("ガイドブック 2026.pdf");
    const QString hiragana = QStringLiteral("がいどぶっく.doc");
    const QString fullDigits = QStringLiteral("１２３番.mp3");
    const QString song = QStringLiteral("song 123.mp3");
    const QString fullSong = QStringLiteral("Ｓｏｎｇ ｏｎｅ.mp3");
    const QStringList all = {fullLatin, halfLatin,  halfKana, katakana,
                             hiragana,  fullDigits, song,     fullSong};
    list.Add(all);
    QAbstractItemModelTester tester(list.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);

    struct Case {
        QString typed;
        QStringList found;
    };
    const Case cases[] = {
        {QString(), all},
        {QStringLiteral("  "), all},
        {QStringLiteral("abc"), {fullLatin, halfLatin}},
        {QStringLiteral("ＡＢＣ"), {fullLatin, halfLatin}},
        {QStringLiteral("REPORT.txt"), {fullLatin, halfLatin}},
        {QStringLiteral("ｃ　ｒ"), {fullLatin, halfLatin}},
        {QStringLiteral("ガイド"), {halfKana, katakana, hiragana}},
        {QStringLiteral("がいど"), {halfKana, katakana, hiragana}},
        {QStringLiteral("ｶﾞｲﾄﾞ"), {halfKana, katakana, hiragana}},
        {QStringLiteral("ぶっく.PDF"), {halfKana}},
        {QStringLiteral("ブック 2026"), {katakana}},
        {QStringLiteral("123"), {fullDigits, song}},
        {QStringLiteral("１２３"), {fullDigits, song}},
        {QStringLiteral("Song"), {song, fullSong}},
        {QStringLiteral("ｓｏｎｇ　ｏｎｅ"), {fullSong}},
        {QStringLiteral(" song one "), {fullSong}},
        {QStringLiteral("番"), {fullDigits}},
        {QStringLiteral("zzz"), {}},
    };
    for (const Case& c : cases) {
        list.SetFilterText(c.typed);
        EXPECT_EQ(Shown(list), c.found) << c.typed.toStdString();
        EXPECT_EQ(list.GetItemCount(), all.size()) << "hidden rows stay in the list";
    }
    // The folding itself: one form for every width, case and kana.
    EXPECT_EQ(ui::FoldForFilter(u"ＡＢＣ"), "abc");
    EXPECT_EQ(ui::FoldForFilter(u"ｶﾞｲﾄﾞ"), ui::FoldForFilter(u"がいど"));
    EXPECT_EQ(ui::FoldForFilter(u"ゝゞ"), ui::FoldForFilter(u"ヽヾ"));
    std::string folded;
    ui::AppendFoldedCp932("Song ONE", folded);
    EXPECT_EQ(folded, "song one");
}

TEST(QuickFilter, SelectionSortingAndCommandsReachOnlyTheRowsShown) {
    NameList list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.Add({"alpha one", "beta one", "alpha two", "beta two", "alpha three"});

    // A selection of rows about to be hidden loses them.
    list.SelectItem(1);
    list.SelectItem(2);
    list.SetFilterText(QStringLiteral("alpha"));
    EXPECT_EQ(Shown(list), (QStringList{"alpha one", "alpha two", "alpha three"}));
    EXPECT_EQ(NamesOf(list, list.GetSelectedIndices()), QStringList{"alpha two"});

    // Select all (Ctrl+A) takes the rows shown, and only those.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedIndices(), (std::vector<int>{0, 2, 4}));
    // A row the filter hides cannot be selected.
    list.clearSelection();
    list.SelectItem(1);
    EXPECT_TRUE(list.GetSelectedIndices().empty());

    // Sorting orders the rows shown; the hidden ones are still there.
    list.OnColumnClick(1);
    list.OnColumnClick(1);
    EXPECT_EQ(Shown(list), (QStringList{"alpha three", "alpha two", "alpha one"}));

    // Deleting the selection deletes shown rows only and selects the row
    // that took the place of the last one among those shown.
    list.SelectItem(list.FindItemByData(2)); // "alpha two"
    list.DeleteSelected();
    EXPECT_EQ(Shown(list), (QStringList{"alpha three", "alpha one"}));
    EXPECT_EQ(NamesOf(list, list.GetSelectedIndices()), QStringList{"alpha one"});
    EXPECT_EQ(list.GetItemCount(), 4);

    // A row added while the filter is on shows when it matches.
    list.Add({"gamma", "alpha four"});
    EXPECT_EQ(Shown(list), (QStringList{"alpha three", "alpha one", "alpha four"}));
    // A renamed row is filtered again at the refresh that shows its name.
    list.names[1] = QStringLiteral("beta turned alpha");
    list.names[4] = QStringLiteral("three");
    list.RefreshRows();
    EXPECT_EQ(Shown(list), (QStringList{"beta turned alpha", "alpha one", "alpha four"}));

    list.SetFilterText({});
    EXPECT_EQ(list.VisibleCount(), list.GetItemCount());
    EXPECT_EQ(NamesOf(list, list.GetSelectedIndices()), QStringList{"alpha one"})
        << "clearing the filter keeps the selection";
}

TEST(QuickFilter, TheFieldNarrowsAtEachKeyAndEscapeClearsIt) {
    QWidget host;
    auto* list = new NameList;
    list->setParent(&host);
    list->Add({"report 1", "report 2", "Report 10", "notes"});
    CListFilterEdit field(*list, &host);
    field.setGeometry(0, 0, 200, 24);
    list->setGeometry(0, 30, 300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("絞り込み (Ctrl+F)"));

    field.FocusAndSelect();
    const struct {
        char key;
        int shown;
    } keys[] = {{'r', 3}, {'e', 3}, {'p', 3}, {'o', 3}, {'r', 3}, {'t', 3}, {' ', 3}, {'1', 2}};
    for (const auto& k : keys) {
        QTest::keyClick(&field, k.key);
        EXPECT_EQ(list->VisibleCount(), k.shown) << field.text().toStdString();
    }
    EXPECT_EQ(list->FilterText(), QStringLiteral("report 1"));
    // Backspace widens again.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(list->VisibleCount(), 3);

    // Enter goes on to the rows found, the first one current.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->RowOf(list->currentIndex()), 0);

    // Escape in the field clears it and every row shows.
    field.FocusAndSelect();
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(list->VisibleCount(), 4);
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(list->VisibleCount(), 4);

    // A filter set on the list shows in the field.
    list->SetFilterText(QStringLiteral("notes"));
    EXPECT_EQ(field.text(), QStringLiteral("notes"));
    EXPECT_EQ(list->VisibleCount(), 1);
}

TEST(QuickFilter, KeysAreMadeOnceAndAgainOnlyForRowsWhoseNameChanged) {
    // A list that counts how often a row's key is made.
    class CountingList : public NameList {
    public:
        void AppendFilterKey(ItemData item, std::string& out) const override {
            ++made[item];
            NameList::AppendFilterKey(item, out);
        }
        mutable std::map<ItemData, int> made;
    };
    CountingList list;
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names << QStringLiteral("file %1").arg(i);
    list.Add(names);
    EXPECT_TRUE(list.made.empty()) << "no key before the filter is used";
    for (const char* typed : {"f", "fi", "file 1", "file 19", "file 1"})
        list.SetFilterText(QString::fromLatin1(typed));
    EXPECT_EQ(list.VisibleCount(), 1111);
    EXPECT_EQ(list.made.size(), 2000u);
    for (const auto& [item, count] : list.made)
        EXPECT_EQ(count, 1) << item;

    // Only the renamed row's key is made again; the others stay.
    list.names[5] = QStringLiteral("other");
    list.RefreshRows();
    list.SetFilterText(QStringLiteral("oth"));
    EXPECT_EQ(Shown(list), QStringList{"other"});
    EXPECT_EQ(list.made[5], 2);
    EXPECT_EQ(list.made[6], 1);
}

TEST(QuickFilter, RowsRenamedAgainAndAgainKeepTheirKeysRight) {
    // Each rename leaves the old key's bytes behind until they outgrow the
    // keys in use, and are dropped.
    NameList list;
    list.Add({"first", "second", "third"});
    list.SetFilterText(QStringLiteral("name"));
    for (int round = 0; round < 3000; ++round) {
        list.names[1] = QStringLiteral("name %1 long enough to leave bytes behind").arg(round);
        list.RefreshRows();
        if (round % 500 == 0) {
            EXPECT_EQ(Shown(list).size(), 1) << round;
        }
    }
    list.SetFilterText(QStringLiteral("name 2999"));
    EXPECT_EQ(Shown(list), QStringList{"name 2999 long enough to leave bytes behind"});
    list.SetFilterText(QStringLiteral("ir"));
    EXPECT_EQ(Shown(list), (QStringList{"first", "third"}));
}

TEST(QuickFilter, RowsAddedRemovedRenamedAndSortedWhileFilteredStayInListOrder) {
    // Random work on a filtered list, checked after each step against what
    // it must show: the list rows whose name holds the text, in list order,
    // with the selection on shown rows of the items selected.
    NameList list;
    list.show();
    QAbstractItemModelTester tester(list.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::mt19937 random(29);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const QStringList words = {"ab", "ba", "ｂａ", "アブ", "あぶ", "cd"};
    auto name = [&] { return words[pick(6)] + words[pick(6)]; };
    std::map<CListModel::ItemData, QString> expectedNames;
    for (int i = 0; i < 300; ++i)
        list.Add({name()});
    list.SetFilterText(QStringLiteral("ba"));
    for (int step = 0; step < 400; ++step) {
        switch (pick(6)) {
        case 0: // rows come
            list.Add({name(), name()});
            break;
        case 1: { // rows go
            std::vector<int> rows;
            for (int k = 0; k < 5 && list.GetItemCount() > 0; ++k)
                rows.push_back(pick(list.GetItemCount()));
            list.RemoveItems(rows);
            break;
        }
        case 2: // a rename, shown at the refresh
            if (!list.names.empty()) {
                auto it = list.names.begin();
                std::advance(it, pick(static_cast<int>(list.names.size())));
                it->second = name();
                list.RefreshRows();
            }
            break;
        case 3: // a sort
            list.OnColumnClick(pick(2));
            break;
        case 4: // a row selected among those shown
            if (list.VisibleCount() > 0)
                list.SelectItem(list.RowOf(list.Model()->index(pick(list.VisibleCount()), 0)));
            break;
        default: // another text
            list.SetFilterText(words[pick(6)].left(1 + pick(2)));
            break;
        }
        const std::string needle = ui::FoldForFilter(list.FilterText());
        QStringList expected;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            const QString shown = list.names.at(list.ItemDataAt(r));
            if (ui::FoldForFilter(shown).find(needle) != std::string::npos)
                expected << shown;
            EXPECT_EQ(list.ViewIndex(r).isValid(),
                      ui::FoldForFilter(shown).find(needle) != std::string::npos);
        }
        ASSERT_EQ(Shown(list), expected) << "step " << step;
        for (int row : list.GetSelectedIndices())
            ASSERT_TRUE(list.ViewIndex(row).isValid()) << "a hidden row selected, step " << step;
    }
}
