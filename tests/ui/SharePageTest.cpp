// The shared folders page: adding (chooser and drop), deleting and reloading
// write UpFolder.txt and a new list file that another node fetches; the scan
// runs while the window goes on.
#include "app/CNodeActions.h"
#include "pages/CTabDlgShare.h"
#include "platform/CodePage.h"
#include "store/CCSVHandle.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"
#include "support/ShareScanGate.h"
#include "support/TransferDriver.h"
#include "ui/CBrowse.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString Cell(const CListCtrlBase& list, int row, int column) {
    return list.Model()->data(list.Model()->index(row, column)).toString();
}

// Answers the folder chooser with the next of its answers ("" cancels).
class AnsweringBrowse : public CBrowse {
public:
    explicit AnsweringBrowse(std::vector<QString> answers) : m_answers(std::move(answers)) {}

protected:
    std::optional<QString> Run(QFileDialog&) override {
        if (m_next >= m_answers.size() || m_answers[m_next].isEmpty()) {
            ++m_next;
            return std::nullopt;
        }
        return m_answers[m_next++];
    }

private:
    std::vector<QString> m_answers;
    std::size_t m_next = 0;
};

// The page as its half of the window holds it.
struct SharePage {
    explicit SharePage(TestNode& node, int width = 600)
        : actions(*node), page(new CTabDlgShare(actions, &host)) {
        page->CreateModeless(&host);
        host.resize(width, 300);
        page->setGeometry(0, 0, width, 300);
        host.show();
    }
    bool Settled() {
        return WaitUntil(
            [&] { return !actions.Shares().IsRebuildingShare() && page->StatusText().isEmpty(); });
    }
    void Press(int id) { QTest::mouseClick(page->Button(id), Qt::LeftButton); }
    std::vector<std::pair<QString, QString>> Rows() const {
        std::vector<std::pair<QString, QString>> rows;
        for (int i = 0; i < page->List().GetItemCount(); ++i)
            rows.emplace_back(Cell(page->List(), i, 0), Cell(page->List(), i, 1));
        return rows;
    }
    void Drop(QWidget* target, const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    CNodeActions actions;
    QWidget host;
    CTabDlgShare* page;
};

// A folder with `count` files of a few bytes each.
std::string MakeFolder(const TempFolder& dir, const std::string& name, int count) {
    const std::string folder = dir / name;
    MakeDirs(folder);
    for (int i = 0; i < count; ++i)
        WriteBytes(folder + "/file" + std::to_string(i) + ".txt", "data" + std::to_string(i));
    return folder;
}

std::vector<std::string> FolderFile(TestNode& node) {
    CCSVHandle rows;
    std::vector<std::string> folders;
    if (!rows.Read(node.Dir() / "UpFolder.txt", CCSVHandle::kNoLimit))
        return folders;
    for (const CStringArrayData& row : rows)
        folders.push_back(row.empty() ? std::string() : row[0]);
    return folders;
}

std::size_t ListFileRows(TestNode& node) {
    CCSVHandle rows;
    if (!rows.Read(node->theSharedFileList.ListFilePath(), CCSVHandle::kNoLimit))
        return 0;
    return rows.size();
}

QString Q(const std::string& path) {
    return QString::fromStdString(path);
}

} // namespace

TEST(SharePage, OpeningWithoutFoldersShowsAnEmptyListAndWritesAnEmptyListFile) {
    TestNode node{"me"};
    SharePage share(node);
    EXPECT_EQ(share.page->StatusText(), QStringLiteral("読み込み中...")) << "while it scans";
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(share.page->Button(1023)->text(), QStringLiteral("再読込"));
    EXPECT_EQ(share.page->Button(1024)->text(), QStringLiteral("追加"));
    EXPECT_EQ(share.page->Button(1025)->text(), QStringLiteral("削除"));
    EXPECT_EQ(share.page->List().GetItemCount(), 0);
    EXPECT_EQ(share.page->List().GetColumnCount(), 2);
    EXPECT_EQ(share.page->List().Model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("共有フォルダ"));
    EXPECT_EQ(share.page->List().Model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("ファイル数"));
    EXPECT_EQ(share.page->QuickFilter(), nullptr) << "a few folders need no filter";
    EXPECT_EQ(share.page->List().geometry(), share.page->rect().adjusted(0, 28, 0, 0));
    EXPECT_EQ(ReadBytes(node->theSharedFileList.ListFilePath()), "\"0\"\r\n");
    EXPECT_FALSE(share.page->SkippedLabel().isVisible());
}

TEST(SharePage, AddDropDeleteAndReloadWriteTheFolderFileAndANewListThatAnotherNodeFetches) {
    TransferDriver driver;
    TestNode a{"sharer"};
    TestNode b{"fetcher"};
    const int portA = a.Listen();
    ASSERT_GT(portA, 0);
    b.Listen();
    TempFolder files;
    const std::string three = MakeFolder(files, "three", 3);
    const std::string two = MakeFolder(files, "two", 2);
    const std::string one = MakeFolder(files, "one", 1);
    const std::string empty = MakeFolder(files, "none", 0);
    SharePage share(a);
    ASSERT_TRUE(share.Settled());

    // "追加": a cancelled chooser changes nothing; a chosen folder is shared.
    share.page->SetBrowse(std::make_unique<AnsweringBrowse>(std::vector<QString>{"", Q(three)}));
    share.Press(1024);
    ASSERT_TRUE(share.Settled());
    EXPECT_TRUE(FolderFile(a).empty());
    int listNumber = a->theSharedFileList.ListNumber();
    share.Press(1024);
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(FolderFile(a), std::vector<std::string>{three});
    EXPECT_EQ(share.Rows(), (std::vector<std::pair<QString, QString>>{{Q(three), "3"}}));
    EXPECT_GT(a->theSharedFileList.ListNumber(), listNumber) << "a new list file";
    EXPECT_EQ(ListFileRows(a), 4u);

    // Dropping: a file is ignored, two folders are both added.
    listNumber = a->theSharedFileList.ListNumber();
    share.Drop(&share.page->List(), {Q(three + "/file0.txt")});
    share.Drop(share.page, {Q(three + "/file1.txt")});
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(a->theSharedFileList.ListNumber(), listNumber) << "nothing rebuilt for a file";
    EXPECT_EQ(FolderFile(a), std::vector<std::string>{three});
    share.Drop(share.page->List().viewport(), {Q(two), Q(one)});
    share.Drop(share.page, {Q(empty)});
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(FolderFile(a), (std::vector<std::string>{three, two, one, empty}));
    EXPECT_EQ(share.Rows(), (std::vector<std::pair<QString, QString>>{
                                {Q(three), "3"}, {Q(two), "2"}, {Q(one), "1"}, {Q(empty), "0"}}));
    EXPECT_EQ(ListFileRows(a), 7u);

    // Another node fetches the list and finds all six files.
    CNodeActions actionsB(*b);
    ASSERT_TRUE(actionsB.Nodes().AddNode("127.0.0.1", portA, "sharer").Succeeded());
    ASSERT_TRUE(actionsB.Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(
        driver.RunUntil([&] { return actionsB.Search().ShowMatches("$$$127.0.0.1").size() == 6; }));

    // "削除": the selected rows go; UpFolder.txt holds the others in list order.
    QAbstractItemView& view = share.page->List();
    view.selectionModel()->clearSelection();
    share.page->List().SelectItem(1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view.visualRect(share.page->List().ViewIndex(0)).center());
    ASSERT_EQ(share.page->List().GetSelectedIndices(), (std::vector<int>{0, 1}));
    share.Press(1025);
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(FolderFile(a), (std::vector<std::string>{one, empty}));
    EXPECT_EQ(share.Rows(),
              (std::vector<std::pair<QString, QString>>{{Q(one), "1"}, {Q(empty), "0"}}));
    EXPECT_EQ(ListFileRows(a), 2u);

    // "再読込" after files changed on disk, and a folder that went away keeps
    // its row with 0 until it is deleted.
    WriteBytes(one + "/later.txt", "later");
    ShellDelete(empty);
    listNumber = a->theSharedFileList.ListNumber();
    share.Press(1023);
    EXPECT_EQ(share.page->StatusText(), QStringLiteral("読み込み中..."));
    ASSERT_TRUE(share.Settled());
    EXPECT_GT(a->theSharedFileList.ListNumber(), listNumber);
    EXPECT_EQ(share.Rows(),
              (std::vector<std::pair<QString, QString>>{{Q(one), "2"}, {Q(empty), "0"}}));

    // The fetching node asks again and sees the new list.
    ASSERT_TRUE(actionsB.Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    ASSERT_TRUE(
        driver.RunUntil([&] { return actionsB.Search().ShowMatches("later").size() == 1; }));

    // Deleting every row writes an empty UpFolder.txt and a list of its first row only.
    share.page->List().selectAll();
    share.Press(1025);
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(ReadBytes(a.Dir() / "UpFolder.txt"), "");
    EXPECT_EQ(share.page->List().GetItemCount(), 0);
    EXPECT_EQ(ReadBytes(a->theSharedFileList.ListFilePath()), "\"0\"\r\n");
}

TEST(SharePage, TheSameFolderTwiceIsListedTwice) {
    TestNode node{"me"};
    TempFolder files;
    const std::string folder = MakeFolder(files, "twice", 2);
    SharePage share(node);
    ASSERT_TRUE(share.Settled());
    share.page->AddFolder(folder);
    share.page->AddFolder(folder);
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(FolderFile(node), (std::vector<std::string>{folder, folder}));
    ASSERT_EQ(share.page->List().GetItemCount(), 2);
    // The second share of a folder already scanned finds nothing new.
    EXPECT_EQ(Cell(share.page->List(), 0, 1), QStringLiteral("2"));
    EXPECT_EQ(Cell(share.page->List(), 1, 0), Q(folder));
}

TEST(SharePage, NamesThatCannotTravelAreCountedWithATooltipThatSaysWhy) {
    TestNode node{"me"};
    TempFolder files;
    const std::string folder = MakeFolder(files, "mixed", 1);
    // A name with a character CP932 has no form for.
    ::close(::creat((folder + "/\xF0\x9F\x98\x80.txt").c_str(), 0644));
    WriteBytes(folder + "/line\r\nbreak", "x"); // a row cannot carry it
    SharePage share(node, 1600);
    ASSERT_TRUE(share.Settled());
    share.page->AddFolder(folder);
    ASSERT_TRUE(share.Settled());
    EXPECT_EQ(Cell(share.page->List(), 0, 1), QStringLiteral("1"));
    QLabel& skipped = share.page->SkippedLabel();
    EXPECT_TRUE(skipped.isVisible());
    EXPECT_TRUE(share.page->StatusText().isEmpty());
    EXPECT_TRUE(skipped.text().contains(QStringLiteral("2"))) << skipped.text().toStdString();
    EXPECT_TRUE(skipped.toolTip().contains(QStringLiteral("Shift_JIS")));
    EXPECT_GT(skipped.width(), 0);
    EXPECT_LT(skipped.geometry().right(), share.page->Button(1036)->geometry().left());
    // While the folders are scanned again, the status text stands there.
    share.Press(1023);
    EXPECT_FALSE(skipped.isVisible());
    ASSERT_TRUE(share.Settled());
    EXPECT_TRUE(skipped.isVisible());
}

TEST(SharePage, TheWindowGoesOnWhileTheFoldersAreScanned) {
    TestNode node{"me"};
    TempFolder files;
    const std::string big = MakeFolder(files, "big", 5000);
    node->theSharedFileList.SetRowLimit(5000);
    SharePage share(node);
    ASSERT_TRUE(share.Settled());

    // The scan is held on its worker until the test lets it go.
    ShareScanGate gate; // let go, and removed, whatever happens below

    share.page->SetBrowse(std::make_unique<AnsweringBrowse>(std::vector<QString>{Q(big)}));
    share.Press(1024);
    ASSERT_TRUE(gate.WaitEntered());
    // The scan is under way, and the window still handles its events.
    EXPECT_TRUE(share.actions.Shares().IsRebuildingShare());
    EXPECT_EQ(share.page->StatusText(), QStringLiteral("読み込み中..."));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    const bool ticked = WaitUntil([&] { return ticks >= 3; });
    // A folder dropped meanwhile is taken, and scanned after this scan.
    const std::string more = MakeFolder(files, "more", 2);
    share.Drop(share.page, {Q(more)});
    EXPECT_EQ(share.page->List().GetItemCount(), 2);
    gate.LetGo();
    EXPECT_TRUE(ticked);
    ASSERT_TRUE(WaitUntil([&] { return share.page->StatusText().isEmpty(); }, 60000));
    EXPECT_FALSE(share.actions.Shares().IsRebuildingShare());
    EXPECT_EQ(FolderFile(node), (std::vector<std::string>{big, more}));
    EXPECT_EQ(share.Rows(),
              (std::vector<std::pair<QString, QString>>{{Q(big), "5000"}, {Q(more), "0"}}))
        << "the list stops at 5000 files";
    EXPECT_EQ(node->theSharedFileList.size(), 5001u);
    EXPECT_EQ(ListFileRows(node), 5001u);
}

TEST(SharePage, AScanThatFinishesAfterANewerRebuildLeavesTheNewerListInPlace) {
    TestNode node{"me"};
    TempFolder files;
    const std::string folder = MakeFolder(files, "f", 2);
    CNodeActions actions(*node);
    ShareScanGate gate; // let go, and removed, whatever happens below

    int calls = 0;
    actions.Shares().RebuildShareInBackground([&] { ++calls; });
    ASSERT_TRUE(gate.WaitEntered());
    // Meanwhile a rebuild on this thread (the headless node's way) shares a folder.
    EXPECT_EQ(actions.Shares().AddShareFolder(folder), std::vector<int>{2});
    const int newer = node->theSharedFileList.ListNumber();
    gate.LetGo();
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
    EXPECT_EQ(node->theSharedFileList.ListNumber(), newer);
    EXPECT_EQ(node->theSharedFileList.size(), 3u);
    EXPECT_EQ(actions.Shares().ShareCounts(), std::vector<int>{2});
    EXPECT_EQ(actions.Shares().ShareCountedFolders(), std::vector<std::string>{folder});
}
