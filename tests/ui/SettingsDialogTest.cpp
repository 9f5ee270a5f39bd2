// The settings dialog: its tree and pages, what OK writes into Setting.ini,
// Cancel, refused numbers, the address list and its copy button, and the
// settings button of a page that runs it all.
#include "app/CNodeActions.h"
#include "pages/CTabBaseDialog.h"
#include "platform/CodePage.h"
#include "store/DesktopSetting.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"
#include "ui/CBrowse.h"
#include "ui/CListCtrlBase.h"
#include "ui/CSettingDlg.h"
#include "ui/MessageSeam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers every message box with OK and keeps its text.
struct MessageRecorder {
    // Installs the answerer through ui::SetMessageAnswerer, so each message box raised while this
    // object lives is answered with OK at once and its text is appended to `texts` in the order
    // raised. Tests compare the whole list, so both the order and the count of refusals are
    // checked.
    MessageRecorder() {
        ui::SetMessageAnswerer([this](const ui::MessageRequest& request) {
            texts.push_back(request.text);
            return QMessageBox::Ok;
        });
    }
    // The answerer captures `this`, so it is replaced by an empty function before the recorder's
    // storage goes. Declaring a recorder after the page it watches destroys it first.
    ~MessageRecorder() { ui::SetMessageAnswerer({}); }
    QStringList texts;
};

// Fixes the port page's address source while this object is in scope. The optional list is copied
// into the lambda, so the caller's value may go. std::nullopt leaves the address list empty, as
// the test without addresses shows.
struct FixedAddresses {
    explicit FixedAddresses(std::optional<QStringList> list) {
        CSettingDlgPort::SetAddressSource([list] { return list; });
    }
    // An empty source puts CSettingDlgPort::LocalAddresses back to the machine's own addresses,
    // which the last address test reads after resetting it itself.
    ~FixedAddresses() { CSettingDlgPort::SetAddressSource({}); }
};

// qobject_cast yields null when the id names no control or one that is not a QLineEdit. Type
// asserts on that, but callers that read ->text() straight away do not.
QLineEdit* Edit(CBaseDialog* page, int id) {
    return qobject_cast<QLineEdit*>(page->Control(id));
}

// Replaces a field's text as a user would: select all, type.
void Type(CBaseDialog* page, int id, const QString& text) {
    QLineEdit* edit = Edit(page, id);
    // An ASSERT inside a void helper returns only from the helper. The failure is recorded with
    // the missing id, and the calling test goes on.
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    // Select-all then Delete empties the field through the same key handling a user goes through,
    // so typing an empty string leaves it empty, as the refused-number test does for the port.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            // toLatin1 is exact here because only code points below 0x80 take this branch.
            QTest::keyClick(edit, ch.toLatin1());
        } else {
            // A character typed through an input method: a key event with
            // its text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }
}

// A real mouse click rather than click(): a disabled widget receives no mouse events, so a
// disabled button does nothing, as for a user.
void Click(CBaseDialog* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(dialog->Control(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks a tree item by its text path ("サーバ" or "クライアント/回線").
void ClickTree(CSettingDlg& dialog, const QString& root, const QString& child = {}) {
    // Each loop keeps the last match, so of two items with the same text the later one is clicked.
    QTreeWidget& tree = dialog.Tree();
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        if (tree.topLevelItem(i)->text(0) == root)
            item = tree.topLevelItem(i);
    }
    ASSERT_NE(item, nullptr) << root.toStdString();
    if (!child.isEmpty()) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->text(0) == child)
                found = item->child(i);
        }
        ASSERT_NE(found, nullptr) << child.toStdString();
        item = found;
    }
    // visualItemRect is in viewport coordinates, so the click goes to the viewport, where the
    // tree's selection handling sees it.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

// A page on its own host, whose settings button is clicked; `script` works
// the dialog once it is open and ends it.
struct SettingsPage {
    // The page is a child of `host`, so `host`'s destructor deletes it. The page is shown modeless
    // inside the host at a fixed 500×300, like a view's half.
    SettingsPage(TestNode& node) : actions(*node), page(new CTabBaseDialog(actions, &host)) {
        page->CreateModeless(&host);
        host.resize(500, 300);
        page->setGeometry(0, 0, 500, 300);
        host.show();
    }
    // True when the dialog opened and `script` ran.
    bool Run(const std::function<void(CSettingDlg&)>& script) {
        // Set only in the timer slot. The settings-button click returns only after the modal
        // dialog has ended, and the poll runs meanwhile in that dialog's event loop. Reading `ran`
        // afterwards tells whether the script had its turn.
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
            // The guard and the stop below both matter. Scripts spin the event loop themselves
            // (WaitUntil, message boxes, nested clicks), and a timeout already queued would
            // otherwise run the script a second time inside the first.
            if (!dialog || ran)
                return;
            ran = true;
            poll.stop();
            script(*dialog);
        });
        poll.start();
        // Five seconds bounds each Run. If the script never ends the dialog, whatever modal dialog
        // is active is rejected, and the click below returns.
        QTimer::singleShot(5000, [&] {
            // The dialog never came or never ended: end it so the test fails
            // rather than hangs.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        // Blocks here for as long as the dialog is open.
        QTest::mouseClick(page->Button(CTabBaseDialog::kIdSettings), Qt::LeftButton);
        return ran;
    }

    // Declaration order is what makes teardown work. `actions` is built before the page that takes
    // it. It is destroyed after `host`, whose destructor deletes `page`, so the page never
    // outlives the actions it refers to.
    CNodeActions actions;
    QWidget host;
    CTabBaseDialog* page;
};

// Raw bytes, so comparisons see the file exactly as written, CRLF line ends and CP932 text
// included.
std::string Ini(TestNode& node) {
    return ReadBytes(node.Dir() / "Setting.ini");
}

// Matches a whole line: either after a CRLF or at the very start, and always ending in CRLF. For
// "A=1\r\nLINENUM=45\r\n", "LINENUM=45" is found but "LINENUM=4" is not. A last line without CRLF
// is never found, and the section a line sits in is not checked.
bool HasLine(const std::string& text, const std::string& line) {
    return text.find("\r\n" + line + "\r\n") != std::string::npos ||
           text.rfind(line + "\r\n", 0) == 0;
}

} // namespace

// Builds the dialog straight from default values with no node. It checks five roots and eight
// pages, one per leaf. Clicking a root shows its first child's page, and after every click exactly
// one page is visible.
TEST(SettingsDialog, TreeAndPagesFollowTheSelection) {
    FixedAddresses none(std::nullopt);
    CSettingsActions::Values values;
    values.folder = "/tmp";
    CSettingDlg dialog(values);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("設定"));

    QTreeWidget& tree = dialog.Tree();
    ASSERT_EQ(tree.topLevelItemCount(), 5);
    const QTreeWidgetItem* client = tree.topLevelItem(0);
    const QTreeWidgetItem* server = tree.topLevelItem(1);
    const QTreeWidgetItem* display = tree.topLevelItem(2);
    EXPECT_EQ(client->text(0), QStringLiteral("クライアント"));
    EXPECT_EQ(server->text(0), QStringLiteral("サーバ"));
    EXPECT_EQ(display->text(0), QStringLiteral("表示"));
    EXPECT_EQ(tree.topLevelItem(3)->text(0), QStringLiteral("自動"));
    EXPECT_EQ(tree.topLevelItem(4)->text(0), QStringLiteral("上限の予定"));
    ASSERT_EQ(display->childCount(), 2);
    EXPECT_EQ(display->child(0)->text(0), QStringLiteral("言語"));
    EXPECT_EQ(display->child(1)->text(0), QStringLiteral("デスクトップ"));
    ASSERT_EQ(client->childCount(), 2);
    ASSERT_EQ(server->childCount(), 2);
    EXPECT_EQ(client->child(0)->text(0), QStringLiteral("出力フォルダ"));
    EXPECT_EQ(client->child(1)->text(0), QStringLiteral("回線"));
    EXPECT_EQ(server->child(0)->text(0), QStringLiteral("ポート番号"));
    EXPECT_EQ(server->child(1)->text(0), QStringLiteral("回線"));
    EXPECT_TRUE(client->isExpanded());
    EXPECT_TRUE(server->isExpanded());
    // Eight pages, one for each leaf: two under each of the first three roots, plus the two roots
    // that have no children.
    EXPECT_EQ(dialog.Pages().GetSize(), 8u);

    // The dialog opens on the first leaf of the first root before any click.
    EXPECT_EQ(dialog.VisiblePage(), dialog.OutputPage()) << "the output folder page comes first";
    struct Step {
        const char* root;
        const char* child;
        CBaseDialog* page;
    };
    const Step steps[] = {
        {"サーバ", "", dialog.PortPage()},
        {"クライアント", "回線", dialog.DownloadPage()},
        {"サーバ", "回線", dialog.UploadPage()},
        {"サーバ", "ポート番号", dialog.PortPage()},
        {"クライアント", "", dialog.OutputPage()},
        {"クライアント", "出力フォルダ", dialog.OutputPage()},
        {"表示", "言語", dialog.LanguagePage()},
        {"表示", "デスクトップ", dialog.DesktopPage()},
        {"表示", "", dialog.LanguagePage()},
        {"自動", "", dialog.AutoPage()},
        {"上限の予定", "", dialog.CapSchedulePage()},
    };
    // Steps run in order on the one dialog, so each click starts from the page the previous step
    // left. Clicking a root whose page is already shown must still show it.
    for (const Step& step : steps) {
        ClickTree(dialog, QString::fromUtf8(step.root), QString::fromUtf8(step.child));
        EXPECT_EQ(dialog.VisiblePage(), step.page) << step.root << "/" << step.child;
        int shown = 0;
        for (CBaseDialog* page : dialog.Pages())
            shown += page->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, 1);
    }
    // The pages' texts.
    EXPECT_EQ(Edit(dialog.OutputPage(), 1005)->text(), QStringLiteral("/tmp"));
    EXPECT_EQ(CBaseDialog::ControlText(dialog.OutputPage()->Control(1006)), QStringLiteral("..."));
    EXPECT_EQ(CBaseDialog::ControlText(dialog.PortPage()->Control(1018)),
              QStringLiteral("ポート0である"));
    EXPECT_EQ(CBaseDialog::ControlText(dialog.PortPage()->Control(1010)), QStringLiteral("コピー"));
    EXPECT_EQ(Edit(dialog.DownloadPage(), 1034)->text(), QStringLiteral("5000"))
        << "5000000 bytes per second show as 5000 kB";
    dialog.reject();
}

// Everything typed goes through OK into the node's settings and Setting.ini. Out-of-range values
// are pulled into range rather than refused, so no message appears.
TEST(SettingsDialog, OkWritesEveryPageThroughTheSettingsIntoSettingIni) {
    TestNode node{"old"};
    TempFolder output;
    SettingsPage host(node);
    MessageRecorder messages;
    FixedAddresses none(std::nullopt);
    const QString folder = QString::fromStdString(TrimSeparators(output.Path()));

    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        EXPECT_EQ(Edit(dialog.PortPage(), 1008)->text(), QStringLiteral("100"));
        EXPECT_EQ(Edit(dialog.PortPage(), 1022)->text(), QStringLiteral("old"));
        EXPECT_EQ(Edit(dialog.DownloadPage(), 1015)->text(), QStringLiteral("5"));
        Type(dialog.OutputPage(), 1005, folder);
        Type(dialog.DownloadPage(), 1015, QStringLiteral("45"));
        // Stored as 1000 bytes per second, the least; reopened, the field reads 1.
        Type(dialog.DownloadPage(), 1034, QStringLiteral("0")); // below the least
        Type(dialog.PortPage(), 1022, QStringLiteral("新しい名前"));
        Type(dialog.UploadPage(), 1015, QStringLiteral("7"));
        // Stored as 100000000 bytes per second; reopened, the field reads 100000.
        Type(dialog.UploadPage(), 1034, QStringLiteral("4294967295")); // × 1000 overflows
        Click(&dialog, CBaseDialog::kIdOk);
    }));
    EXPECT_TRUE(messages.texts.isEmpty()) << "the port is unchanged: no restart message";

    CIniFileData& ini = node->theIniFileData;
    EXPECT_EQ(ini.Client().GetFolder(), folder.toStdString());
    // The same 45 on the upload page comes back as 30 further down.
    EXPECT_EQ(ini.Client().GetLineNum(), 45) << "the download lines have no cap";
    EXPECT_EQ(ini.Client().GetLineSpeed(), 1000);
    EXPECT_EQ(ini.Server().GetNickName(), platform::Cp932("新しい名前"));
    EXPECT_EQ(ini.Server().GetLineNum(), 7);
    EXPECT_EQ(ini.Server().GetLineSpeed(), 100000000);
    EXPECT_EQ(ini.Server().GetFilePort(), 100);

    const std::string file = Ini(node);
    // HasLine cannot tell the client's LINENUM from the server's. Which section holds which value
    // is checked through the accessors above.
    EXPECT_TRUE(HasLine(file, "FOLDER=" + folder.toStdString())) << file;
    EXPECT_TRUE(HasLine(file, "LINENUM=45")) << file;
    EXPECT_TRUE(HasLine(file, "LINESPEED=1000")) << file;
    EXPECT_TRUE(HasLine(file, "NICKNAME=" + platform::Cp932("新しい名前"))) << file;
    EXPECT_TRUE(HasLine(file, "LINENUM=7")) << file;
    EXPECT_TRUE(HasLine(file, "LINESPEED=100000000")) << file;
    EXPECT_TRUE(HasLine(file, "FILE_PORT=100")) << file;

    // The dialog opens again on what was saved; a server line count past 30
    // comes back as 30.
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        EXPECT_EQ(Edit(dialog.OutputPage(), 1005)->text(), folder);
        EXPECT_EQ(Edit(dialog.DownloadPage(), 1034)->text(), QStringLiteral("1"));
        EXPECT_EQ(Edit(dialog.UploadPage(), 1034)->text(), QStringLiteral("100000"));
        Type(dialog.UploadPage(), 1015, QStringLiteral("45"));
        Click(&dialog, CBaseDialog::kIdOk);
    }));
    // Typed 45, stored as 30: the server line count is capped at 30 while the client's is not.
    EXPECT_EQ(ini.Server().GetLineNum(), 30);
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        EXPECT_EQ(Edit(dialog.UploadPage(), 1015)->text(), QStringLiteral("30"));
        dialog.reject();
    }));
    // The line limits reached the transfer lists.
    EXPECT_EQ(node->theFileReceiveList.GetLineLimit(), 45);
    EXPECT_EQ(node->theFileSendList.GetLineLimit(), 30);
}

TEST(SettingsDialog, CancelEscapeAndTheCloseBoxChangeNothing) {
    TestNode node{"me"};
    SettingsPage host(node);
    MessageRecorder messages;
    FixedAddresses none(std::nullopt);
    const std::string before = Ini(node);
    // The same host runs the dialog once per ending. Each one must leave both the file's bytes and
    // the in-memory values as they were, with port 100, nickname "me" and line speed 5000000.
    const std::function<void(CSettingDlg&)> endings[] = {
        [](CSettingDlg& d) { Click(&d, CBaseDialog::kIdCancel); },
        [](CSettingDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](CSettingDlg& d) { d.close(); },
    };
    for (const auto& end : endings) {
        ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
            Type(dialog.PortPage(), 1008, QStringLiteral("2000"));
            Type(dialog.PortPage(), 1022, QStringLiteral("other"));
            Type(dialog.UploadPage(), 1034, QStringLiteral("1"));
            end(dialog);
        }));
        EXPECT_EQ(Ini(node), before);
        EXPECT_EQ(node->theIniFileData.Server().GetFilePort(), 100);
        EXPECT_EQ(node->theIniFileData.Server().GetNickName(), "me");
        EXPECT_EQ(node->theIniFileData.Server().GetLineSpeed(), 5000000);
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

// Each case gets a fresh node and page. The restart message depends on the port that takes effect,
// not on the text typed. With port 0 ticked, a typed port changes nothing. " 100 " is trimmed and
// equals the current port, so it changes nothing either.
TEST(SettingsDialog, TheRestartMessageComesOnlyWhenTheEffectivePortChanges) {
    const QString restart = QStringLiteral("ポート番号が変更されたので、再起動が必要です");
    struct Case {
        const char* name;
        int port0Before;
        const char* port; // typed into the port field (null: left alone)
        int tickPort0;    // -1 left alone, else the box's new state
        const char* nickname;
        bool message;
        int portAfter;
    };
    const Case cases[] = {
        {"nickname only", 0, nullptr, -1, "someone", false, 100},
        {"new port", 0, "2000", -1, nullptr, true, 2000},
        {"same port typed again", 0, " 100 ", -1, nullptr, false, 100},
        {"port-0 ticked", 0, nullptr, 1, nullptr, true, 0},
        {"port typed while port 0 stays", 1, "2000", -1, nullptr, false, 0},
        {"port 0 unticked", 1, "2000", 0, nullptr, true, 2000},
    };
    for (const Case& c : cases) {
        TestNode node{"me"};
        // Set before the page is made, so the dialog opens with the port-0 box already ticked.
        node->theIniFileData.Server().SetPort0(c.port0Before);
        SettingsPage host(node);
        MessageRecorder messages;
        FixedAddresses none(std::nullopt);
        ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
            if (c.port)
                Type(dialog.PortPage(), 1008, QString::fromUtf8(c.port));
            if (c.tickPort0 >= 0) {
                auto* box = qobject_cast<QCheckBox*>(dialog.PortPage()->Control(1018));
                // `tickPort0` is a target state: the box is clicked only when it differs, so a
                // case never toggles it back by mistake.
                if (box->isChecked() != (c.tickPort0 != 0))
                    QTest::mouseClick(box, Qt::LeftButton);
            }
            if (c.nickname)
                Type(dialog.PortPage(), 1022, QString::fromUtf8(c.nickname));
            Click(&dialog, CBaseDialog::kIdOk);
        })) << c.name;
        EXPECT_EQ(messages.texts, c.message ? QStringList{restart} : QStringList{}) << c.name;
        EXPECT_EQ(node->theIniFileData.Server().GetFilePort(), c.portAfter) << c.name;
        // Saved as set; a port-0 node's port reads as 0 from then on.
        EXPECT_TRUE(HasLine(Ini(node), c.portAfter == 0 ? "PORT0=1" : "PORT0=0")) << c.name;
        // FILE_PORT is checked only when the port in effect is nonzero. With PORT0=1 the stored
        // file port is not asserted.
        if (c.portAfter != 0) {
            EXPECT_TRUE(HasLine(Ini(node), "FILE_PORT=" + std::to_string(c.portAfter))) << c.name;
        }
        if (c.nickname) {
            EXPECT_EQ(node->theIniFileData.Server().GetNickName(), c.nickname) << c.name;
        }
    }
}

// A refused field raises a message and stops the rest of its page. Fields before it on that page,
// and every other page, are still saved.
TEST(SettingsDialog, UnreadableNumbersAreRefusedAndTheRestIsStillSaved) {
    TestNode node{"me"};
    SettingsPage host(node);
    MessageRecorder messages;
    FixedAddresses none(std::nullopt);
    TempFolder output;
    const std::string folder = TrimSeparators(output.Path());

    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        Type(dialog.OutputPage(), 1005, QString::fromStdString(folder));
        // Download page: the count is fine, the bandwidth is not a number.
        Type(dialog.DownloadPage(), 1015, QStringLiteral("9"));
        Type(dialog.DownloadPage(), 1034, QStringLiteral("12kB"));
        // Port page: an empty port, so the later nickname keeps its value too.
        Type(dialog.PortPage(), 1008, QString());
        Type(dialog.PortPage(), 1022, QStringLiteral("ignored"));
        // Upload page: a negative count; the bandwidth after it is kept.
        Type(dialog.UploadPage(), 1015, QStringLiteral("-3"));
        Type(dialog.UploadPage(), 1034, QStringLiteral("77"));
        Click(&dialog, CBaseDialog::kIdOk);
    }));
    // Messages follow page order: download bandwidth "12kB" (positive integer), empty port
    // (integer), upload count "-3" (positive integer).
    EXPECT_EQ(messages.texts, (QStringList{QStringLiteral("正の整数を入力してください。"),
                                           QStringLiteral("整数を入力してください。"),
                                           QStringLiteral("正の整数を入力してください。")}));
    // Download: 9 taken before the refused bandwidth, which keeps 5000000. Port: port and nickname
    // unchanged. Upload: the count and the 77 after it both keep their old values, 5 and 5000000.
    CIniFileData& ini = node->theIniFileData;
    EXPECT_EQ(ini.Client().GetFolder(), folder);
    EXPECT_EQ(ini.Client().GetLineNum(), 9);
    EXPECT_EQ(ini.Client().GetLineSpeed(), 5000000);
    EXPECT_EQ(ini.Server().GetFilePort(), 100);
    EXPECT_EQ(ini.Server().GetNickName(), "me");
    EXPECT_EQ(ini.Server().GetLineNum(), 5);
    EXPECT_EQ(ini.Server().GetLineSpeed(), 5000000);
    EXPECT_TRUE(HasLine(Ini(node), "FOLDER=" + folder)) << "everything else is saved";
    EXPECT_TRUE(HasLine(Ini(node), "LINENUM=9"));
}

// ReadIntField and ReadUnsignedField trim spaces, then accept only whole decimal numbers within
// their type. Signed fails at 2147483648 while unsigned takes it. Unsigned rejects negatives and
// fails at 4294967296, one past the 32-bit range.
TEST(SettingsDialog, NumberFieldsReadWholeNumbersOfTheirKind) {
    struct Case {
        const char* text;
        std::optional<int> asInt;
        std::optional<std::uint32_t> asUnsigned;
    };
    const Case cases[] = {
        {"42", 42, 42u},
        {"  42 ", 42, 42u},
        {"-7", -7, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"4x", std::nullopt, std::nullopt},
        {"2147483648", std::nullopt, 2147483648u},
        {"4294967296", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadIntField(QString::fromUtf8(c.text)), c.asInt) << c.text;
        EXPECT_EQ(ReadUnsignedField(QString::fromUtf8(c.text)), c.asUnsigned) << c.text;
    }
}

// Copy joins the chosen address, a colon and the port.
TEST(SettingsDialog, CopyPutsTheChosenAddressAndThePortOnTheClipboard) {
    FixedAddresses fixed(QStringList{QStringLiteral("192.0.2.5"), QStringLiteral("10.1.2.3")});
    CSettingsActions::Values values;
    values.port = 2000;
    CSettingDlg dialog(values);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ClickTree(dialog, QStringLiteral("サーバ"));
    CSettingDlgPort* page = dialog.PortPage();
    QListWidget& list = page->AddressList();
    ASSERT_EQ(list.count(), 2);
    // The first address is chosen as soon as the page fills.
    EXPECT_EQ(list.currentRow(), 0) << "the first address is chosen";
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Uses the port from the values, 2000, with the first address.
    Click(page, 1010);
    EXPECT_EQ(clipboard->text(), QStringLiteral("192.0.2.5:2000"));

    // The port as typed, even when it is no number.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(1)).center());
    // The copy takes the field's text as it stands, unparsed.
    Type(page, 1008, QStringLiteral("80x"));
    Click(page, 1010);
    EXPECT_EQ(clipboard->text(), QStringLiteral("10.1.2.3:80x"));

    // Port 0 whatever the field holds.
    QTest::mouseClick(qobject_cast<QCheckBox*>(page->Control(1018)), Qt::LeftButton);
    Click(page, 1010);
    EXPECT_EQ(clipboard->text(), QStringLiteral("10.1.2.3:0"));

    // Nothing chosen: nothing copied.
    clipboard->setText(QStringLiteral("before"));
    // clearSelection leaves the current row as it was, so this checks that Copy follows the
    // selection, not currentRow.
    list.clearSelection();
    Click(page, 1010);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    dialog.reject();
}

// The port page says what came of the gateway's port mapping; with a mapping
// its outside address heads the list, chosen, and "コピー" copies it with the
// outside port: the address to give to another home.
TEST(SettingsDialog, ThePortPageShowsTheMappingAndCopiesTheOutsideAddress) {
    FixedAddresses fixed(QStringList{QStringLiteral("10.1.2.3")});
    reach::MappingState mapped;
    mapped.phase = reach::MappingPhase::Mapped;
    mapped.method = reach::MappingMethod::Upnp;
    mapped.internalPort = 2000;
    mapped.externalAddress = "198.51.100.20";
    mapped.externalPort = 40001;
    reach::MappingState refused;
    refused.phase = reach::MappingPhase::Failed;
    refused.failure = reach::MappingFailure::Refused;
    refused.detail = "606 Action not authorized";
    reach::MappingState none;
    none.phase = reach::MappingPhase::Failed;
    none.failure = reach::MappingFailure::NoGateway;
    struct Case {
        reach::MappingState state;
        const char* text;
        int rows;
        const char* copied;
    } const cases[] = {
        {mapped, "ポート転送: 198.51.100.20:40001 (UPnP)", 2, "198.51.100.20:40001"},
        {refused, "ポート転送: ゲートウェイが拒否しました: 606 Action not authorized", 1,
         "10.1.2.3:2000"},
        {none, "ポート転送: 応答したゲートウェイはありません", 1, "10.1.2.3:2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CSettingsActions::Values values;
        values.port = 2000;
        CSettingDlg dialog(values);
        // Given before show, so the page is built with the state already known.
        dialog.ShowPortMapping(c.state);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ClickTree(dialog, QStringLiteral("サーバ"));
        CSettingDlgPort* page = dialog.PortPage();
        EXPECT_EQ(CBaseDialog::ControlText(page->Control(CSettingDlgPort::kIdMappingText)),
                  QString::fromUtf8(c.text));
        ASSERT_EQ(page->AddressList().count(), c.rows);
        EXPECT_EQ(page->AddressList().currentRow(), 0);
        Click(page, CSettingDlgPort::kIdCopy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.copied));
        dialog.reject();
    }
}

// The dialog follows the mapping while it is open: the node starts asking
// its gateway after the dialog opened, and the port page says what came of it
// without being opened again.
TEST(SettingsDialog, ThePortPageFollowsTheMappingWhileItIsOpen) {
    const QString failed = QStringLiteral("ポート転送: 応答したゲートウェイはありません");
    TestNode node{"me"};
    ASSERT_GT(node.Listen(), 0);
    SettingsPage host(node);
    FixedAddresses none(std::nullopt);
    QString before;
    QString after;
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        ClickTree(dialog, QStringLiteral("サーバ"));
        QWidget* text = dialog.PortPage()->Control(CSettingDlgPort::kIdMappingText);
        before = CBaseDialog::ControlText(text);
        // The test's node names no gateway: the mapping fails at once.
        node->UpdatePortMapping();
        // WaitUntil spins the event loop, so the poll in Run fires again here; its guard keeps the
        // script from running twice.
        WaitUntil([&] { return CBaseDialog::ControlText(text) == failed; });
        after = CBaseDialog::ControlText(text);
        dialog.reject();
    }));
    EXPECT_EQ(before, QStringLiteral("ポート転送: なし (待ち受けていません)"));
    EXPECT_EQ(after, failed) << "the node's own mapping: "
                             << node->thePortMapper.State().FailureText();
}

// The check box turns the mapping off through the settings.
TEST(SettingsDialog, ThePortMappingBoxIsWrittenOnOk) {
    CSettingsActions::Values values;
    ASSERT_TRUE(values.portMapping);
    CSettingDlg dialog(values);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ClickTree(dialog, QStringLiteral("サーバ"));
    auto* box =
        qobject_cast<QCheckBox*>(dialog.PortPage()->Control(CSettingDlgPort::kIdPortMapping));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // Clicking 4 pixels in from the left, halfway down, lands on the indicator. A check box
    // toggles only when a click hits its indicator or text, and the centre of a wide box may hit
    // neither.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    dialog.accept();
    EXPECT_FALSE(values.portMapping);
}

// The box that announces this node nearby, on the port page, is stored
// through the settings in Setting.ini, off and on again.
TEST(SettingsDialog, TheAnnounceBoxIsStoredThroughTheSettings) {
    TestNode node{"me"};
    SettingsPage host(node);
    FixedAddresses none(std::nullopt);
    ASSERT_TRUE(host.actions.Nearby().IsAnnouncing()) << "on by default";
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        bool shown = !on;
        ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
            ClickTree(dialog, QStringLiteral("サーバ"));
            auto* box =
                qobject_cast<QCheckBox*>(dialog.PortPage()->Control(CSettingDlgPort::kIdAnnounce));
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isVisible());
            EXPECT_EQ(box->text(), QStringLiteral("このノードを近くのノードに知らせる"));
            shown = box->isChecked();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            dialog.accept();
        }));
        EXPECT_EQ(shown, !on) << "the box shows the setting as it is";
        EXPECT_EQ(host.actions.Nearby().IsAnnouncing(), on);
        EXPECT_TRUE(HasLine(Ini(node), on ? "ANNOUNCE=1" : "ANNOUNCE=0")) << Ini(node);
        EXPECT_NE(Ini(node).find("[TOVREL_NEARBY]"), std::string::npos);
    }
}

// Days are bits by index: days 5 and 6 give (1<<5)|(1<<6) = 96. Times are minutes since midnight:
// 22:30 gives 1350 and 6:15 gives 375. A window running past midnight, with from later than to, is
// stored. Caps typed in kB are stored ×1000, so 125 becomes 125000.
TEST(SettingsDialog, TheCapSchedulePageStoresTheAlternativeCapsAndTheirWindow) {
    TestNode node{"me"};
    SettingsPage host(node);
    FixedAddresses none(std::nullopt);
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        ClickTree(dialog, QStringLiteral("上限の予定"));
        CSettingDlgCapSchedule* page = dialog.CapSchedulePage();
        ASSERT_TRUE(page->isVisible());
        EXPECT_FALSE(page->OnBox().isChecked()) << "off by default";
        EXPECT_EQ(page->FromEdit().text(), QStringLiteral("00:00"));
        page->OnBox().setChecked(true);
        for (int day = 0; day < 7; ++day)
            page->DayBox(day).setChecked(day == 5 || day == 6);
        Type(page, CSettingDlgCapSchedule::kIdFrom, QStringLiteral("22:30"));
        Type(page, CSettingDlgCapSchedule::kIdTo, QStringLiteral("6:15"));
        Type(page, CSettingDlgCapSchedule::kIdDown, QStringLiteral("125"));
        Type(page, CSettingDlgCapSchedule::kIdUp, QStringLiteral("40"));
        dialog.accept();
    }));
    const CSettingsActions::Values stored = host.actions.Settings().CurrentSettings();
    EXPECT_TRUE(stored.capSchedule.enabled);
    EXPECT_EQ(stored.capSchedule.days, (1 << 5) | (1 << 6));
    EXPECT_EQ(stored.capSchedule.from, 22 * 60 + 30);
    EXPECT_EQ(stored.capSchedule.to, 6 * 60 + 15);
    EXPECT_EQ(stored.altDownloadCap, 125000);
    EXPECT_EQ(stored.altUploadCap, 40000);
    EXPECT_TRUE(HasLine(Ini(node), "FROM=1350")) << Ini(node);

    // A time that is not one is refused on its page.
    MessageRecorder messages;
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        ClickTree(dialog, QStringLiteral("上限の予定"));
        CSettingDlgCapSchedule* page = dialog.CapSchedulePage();
        EXPECT_EQ(page->FromEdit().text(), QStringLiteral("22:30"));
        EXPECT_TRUE(page->DayBox(5).isChecked());
        EXPECT_FALSE(page->DayBox(1).isChecked());
        Type(page, CSettingDlgCapSchedule::kIdTo, QStringLiteral("24:00"));
        // Exchange is called directly: it refuses 24:00 with one message and returns false. The
        // reject after it stores nothing.
        EXPECT_FALSE(page->Exchange());
        dialog.reject();
    }));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], QStringLiteral("時刻を HH:MM で入力してください。"));
}

// An address containing colons is wrapped in brackets before ":port", so the port stays separable:
// "[2001:db8::7]:16030".
TEST(SettingsDialog, CopyPutsAnIPv6AddressInBrackets) {
    FixedAddresses fixed(QStringList{QStringLiteral("10.1.2.3"), QStringLiteral("2001:db8::7")});
    CSettingsActions::Values values;
    values.port = 16030;
    CSettingDlg dialog(values);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ClickTree(dialog, QStringLiteral("サーバ"));
    CSettingDlgPort* page = dialog.PortPage();
    QListWidget& list = page->AddressList();
    ASSERT_EQ(list.count(), 2);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(1)).center());
    Click(page, 1010);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[2001:db8::7]:16030"));
    dialog.reject();
}

// With no addresses the list is empty and Copy leaves the clipboard untouched. Afterwards the
// machine's own source is read, and every address it lists has three dots.
TEST(SettingsDialog, WithoutAddressesTheListIsEmptyAndCopyDoesNothing) {
    FixedAddresses none(std::nullopt);
    CSettingsActions::Values values;
    CSettingDlg dialog(values);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.PortPage()->AddressList().count(), 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Click(dialog.PortPage(), 1010);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    dialog.reject();

    // The machine's own list holds IPv4 addresses only.
    CSettingDlgPort::SetAddressSource({});
    // The check is skipped when the machine yields no list at all.
    if (auto own = CSettingDlgPort::LocalAddresses()) {
        for (const QString& address : *own)
            EXPECT_EQ(address.count(QLatin1Char('.')), 3) << address.toStdString();
    }
}

namespace {
// Replaces the folder dialog's run. It records the folder the dialog would open in and returns a
// preset answer without showing anything; std::nullopt stands for cancel.
class AnsweringBrowse : public CBrowse {
public:
    explicit AnsweringBrowse(std::optional<QString> answer, QString* start)
        : m_answer(std::move(answer)), m_start(start) {}

protected:
    std::optional<QString> Run(QFileDialog& dialog) override {
        *m_start = dialog.directory().absolutePath();
        return m_answer;
    }

private:
    std::optional<QString> m_answer;
    // Not owned: the caller's QString must outlive each Run.
    QString* m_start;
};
} // namespace

// Browsing opens at the folder typed in the field, not at the stored one. A chosen folder replaces
// the field with its trailing separators trimmed. Cancel leaves the typed text, and `values` stays
// untouched until OK.
TEST(SettingsDialog, BrowsingStartsAtTheTypedFolderAndKeepsItOnCancel) {
    TempFolder start;
    TempFolder chosen;
    CSettingsActions::Values values;
    values.folder = "/";
    CSettingDlg dialog(values);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    CSettingDlgOutput* page = dialog.OutputPage();
    const QString typed = QString::fromStdString(TrimSeparators(start.Path()));
    QString seen;

    Type(page, 1005, typed);
    page->SetBrowse(
        std::make_unique<AnsweringBrowse>(QString::fromStdString(chosen.Path()), &seen));
    Click(page, 1006);
    EXPECT_EQ(seen, typed);
    EXPECT_EQ(Edit(page, 1005)->text(), QString::fromStdString(TrimSeparators(chosen.Path())));

    page->SetBrowse(std::make_unique<AnsweringBrowse>(std::nullopt, &seen));
    Type(page, 1005, typed);
    Click(page, 1006);
    EXPECT_EQ(Edit(page, 1005)->text(), typed) << "cancel keeps the typed folder";
    EXPECT_EQ(values.folder, "/") << "nothing is written before OK";
    dialog.reject();
}

TEST(SettingsDialog, TheDesktopPageKeepsItsChoicesInTheirOwnSectionAndAppliesThemAtOnce) {
    TestNode node{"me"};
    SettingsPage host(node);
    FixedAddresses none(std::nullopt);
    // Collects each desktopSettingsChanged emission, so the count shows whether OK without a
    // change emits nothing.
    std::vector<DesktopSettings> told;
    QObject::connect(host.page, &CTabBaseDialog::desktopSettingsChanged,
                     [&](const DesktopSettings& settings) { told.push_back(settings); });
    const std::string before = Ini(node);

    // As they start: notifications on, the lists' own colours.
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        ClickTree(dialog, QStringLiteral("表示"), QStringLiteral("デスクトップ"));
        EXPECT_EQ(dialog.VisiblePage(), dialog.DesktopPage());
        EXPECT_TRUE(dialog.DesktopPage()->NotifyBox().isChecked());
        EXPECT_FALSE(dialog.DesktopPage()->ColoursBox().isChecked());
        // OK with nothing changed writes nothing of them.
        Click(&dialog, CBaseDialog::kIdOk);
    }));
    // OK with nothing changed emits no signal and writes no TOVREL_DESKTOP section.
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Ini(node).find("TOVREL_DESKTOP"), std::string::npos);

    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        ClickTree(dialog, QStringLiteral("表示"), QStringLiteral("デスクトップ"));
        QTest::mouseClick(&dialog.DesktopPage()->NotifyBox(), Qt::LeftButton);
        QTest::mouseClick(&dialog.DesktopPage()->ColoursBox(), Qt::LeftButton);
        Click(&dialog, CBaseDialog::kIdOk);
    }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (DesktopSettings{false, true}));
    // The desktop-colour flag in CListCtrlBase is static, so every list follows it without
    // reopening.
    EXPECT_TRUE(CListCtrlBase::DesktopColours()) << "the lists follow at once";
    EXPECT_EQ(ReadDesktopSettings(node->ProgramFolder()), (DesktopSettings{false, true}));
    const std::string after = Ini(node);
    EXPECT_TRUE(HasLine(after, "NOTIFY=0")) << after;
    EXPECT_TRUE(HasLine(after, "DESKTOP_COLORS=1")) << after;

    // Cancel changes nothing; the dialog shows what is stored.
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        EXPECT_FALSE(dialog.DesktopPage()->NotifyBox().isChecked());
        EXPECT_TRUE(dialog.DesktopPage()->ColoursBox().isChecked());
        QTest::mouseClick(&dialog.DesktopPage()->ColoursBox(), Qt::LeftButton);
        Click(&dialog, CBaseDialog::kIdCancel);
    }));
    // Cancel after a click emits nothing and leaves the flag set.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_TRUE(CListCtrlBase::DesktopColours());

    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        QTest::mouseClick(&dialog.DesktopPage()->ColoursBox(), Qt::LeftButton);
        Click(&dialog, CBaseDialog::kIdOk);
    }));
    EXPECT_FALSE(CListCtrlBase::DesktopColours());
    EXPECT_EQ(told.back(), (DesktopSettings{false, false}));
    // Puts the static flag back, since it outlives this test and would change lists in later ones.
    CListCtrlBase::SetDesktopColours(false);
}

TEST(SettingsDialog, TheAutoPageStoresWatchingAndTheIntervalsWithinTheirRanges) {
    TestNode node{"me"};
    SettingsPage host(node);
    FixedAddresses none(std::nullopt);
    MessageRecorder messages;
    struct Case {
        const char* rescan;
        const char* refresh;
        bool stored;     // both taken
        int rescanAfter; // as stored after OK
        int refreshAfter;
    };
    // Cases run in order on one node, so "the stored value" is the one the previous case left. In
    // {"20","5"}, 20 is taken before the refused 5, giving 20/30; case 5 then takes 20/0.
    const Case cases[] = {
        {"5", "30", true, 5, 30},
        {"0", "30", false, 5, 30},    // below 1: refused, the stored value stays
        {"1441", "30", false, 5, 30}, // above 1440
        {"20", "5", false, 20, 30},   // every 5 minutes is too often
        {"20", "0", true, 20, 0},     // 0: never
        {"abc", "0", false, 20, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
            ClickTree(dialog, QStringLiteral("自動"));
            Type(dialog.AutoPage(), CSettingDlgAuto::kIdRescan, QString::fromUtf8(c.rescan));
            Type(dialog.AutoPage(), CSettingDlgAuto::kIdWishRefresh, QString::fromUtf8(c.refresh));
            dialog.accept();
        })) << c.rescan
            << "/" << c.refresh;
        const CSettingsActions::Values now = host.actions.Settings().CurrentSettings();
        EXPECT_EQ(now.rescanMinutes, c.rescanAfter) << c.rescan << "/" << c.refresh;
        EXPECT_EQ(now.wishRefreshMinutes, c.refreshAfter) << c.rescan << "/" << c.refresh;
        // `stored` is checked through the message list: no message means both fields were taken.
        EXPECT_EQ(messages.texts.isEmpty(), c.stored) << c.rescan << "/" << c.refresh;
        // Cleared so each case counts only its own messages.
        messages.texts.clear();
    }
    // The box turns watching off, stored in its own section.
    ASSERT_TRUE(host.Run([&](CSettingDlg& dialog) {
        ClickTree(dialog, QStringLiteral("自動"));
        auto* box = qobject_cast<QCheckBox*>(dialog.AutoPage()->Control(CSettingDlgAuto::kIdWatch));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked()) << "on by default";
        // Clicked near its left edge so the indicator is hit, as with the other boxes.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        dialog.accept();
    }));
    EXPECT_FALSE(host.actions.Settings().CurrentSettings().watchShares);
    EXPECT_TRUE(HasLine(Ini(node), "WATCH=0")) << Ini(node);
    // Watching is stored under its own [TOVREL_SHARE_WATCH] section.
    EXPECT_NE(Ini(node).find("[TOVREL_SHARE_WATCH]"), std::string::npos);
}
