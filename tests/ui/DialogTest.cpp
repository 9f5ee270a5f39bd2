// The dialog base, the node dialog, the folder chooser and the helpers, as a
// user meets them.
#include "platform/CodePage.h"
#include "support/EventLoopWait.h"
#include "ui/CBaseDialog.h"
#include "ui/CBrowse.h"
#include "ui/CGetHost.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>

#include <climits>

namespace {

// Answers every message box with OK and keeps what it was asked.
struct MessageRecorder {
    // Each message box is answered with OK and its text is recorded. The destructor removes the
    // answerer so later tests get real boxes. Setting a new answerer replaces the old one, so only
    // one recorder works at a time.
    MessageRecorder() {
        ui::SetMessageAnswerer([this](const ui::MessageRequest& request) {
            texts.push_back(request.text);
            return QMessageBox::Ok;
        });
    }
    ~MessageRecorder() { ui::SetMessageAnswerer({}); }
    QStringList texts;
};

struct JapaneseSystem {
    // Forces the "is the system Japanese" answer for the dialogs built in scope. nullopt hands the
    // decision back to the system.
    explicit JapaneseSystem(bool japanese) { ui::OverrideJapaneseSystem(japanese); }
    ~JapaneseSystem() { ui::OverrideJapaneseSystem(std::nullopt); }
};

struct NodeCase {
    const char* typedHost;
    const char* host;
    int port;
};

} // namespace

TEST(NodeDialog, TypedHostAndPortBecomeTheNode) {
    // The port is read after the last colon: no colon gives -1, nothing after it gives 0. Brackets
    // mark an IPv6 host, and an unbracketed IPv6 address is split at its last colon. Leading
    // spaces and a sign are accepted, digits stop at the first non-digit, text with no digits
    // gives 0, and too large a number gives INT_MAX.
    const NodeCase cases[] = {
        {"example.com:8000", "example.com", 8000},
        {"example.com", "example.com", -1},
        {"example.com:", "example.com", 0},
        {"fe80::1:8000", "fe80::1", 8000},
        {"[2001:db8::7]:16030", "2001:db8::7", 16030},
        {"[2001:db8::7]", "2001:db8::7", -1},
        {"[::1]:", "::1", 0},
        {"a:b:8000", "a:b", 8000},
        {"host: 12x", "host", 12},
        {"host:+7", "host", 7},
        {"host:-5", "host", -5},
        {"host:port", "host", 0},
        {"host:99999999999", "host", INT_MAX},
        {":100", "", 100},
        {"", "", -1},
    };
    for (const NodeCase& c : cases) {
        // Each case gets a fresh dialog, so no earlier text is left in the fields.
        CGetHost dialog;
        dialog.open();
        QTest::keyClicks(dialog.HostEdit(), QString::fromUtf8(c.typedHost));
        QTest::keyClicks(dialog.NicknameEdit(), QStringLiteral("nick"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.typedHost;
        EXPECT_EQ(dialog.Host(), c.host) << c.typedHost;
        EXPECT_EQ(dialog.Port(), c.port) << c.typedHost;
        EXPECT_EQ(dialog.Nickname(), "nick") << c.typedHost;
    }
}

TEST(NodeDialog, JapaneseNicknameFromAnInputMethodTravelsAsCp932) {
    // As an input method sends it: the reading as preedit text, then the
    // converted text as the commit string.
    auto compose = [](QLineEdit* edit, const QString& reading, const QString& text) {
        // The reading goes in as preedit text and the converted word as the commit string. Only
        // the committed text should end up in the field.
        edit->setFocus();
        QInputMethodEvent preedit(reading, {});
        QApplication::sendEvent(edit, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(edit, &commit);
    };
    CGetHost dialog;
    dialog.open();
    compose(dialog.HostEdit(), QStringLiteral("のーど"), QStringLiteral("ノード"));
    QTest::keyClicks(dialog.HostEdit(), QStringLiteral(":100"));
    compose(dialog.NicknameEdit(), QStringLiteral("たろう"), QStringLiteral("太郎"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Host and Nickname come back as CP932 bytes, not UTF-8.
    EXPECT_EQ(dialog.Host(), platform::Cp932("ノード"));
    EXPECT_EQ(dialog.Port(), 100);
    EXPECT_EQ(dialog.Nickname(), platform::Cp932("太郎"));
}

TEST(NodeDialog, SetNodeFillsBothFieldsAndCancelKeepsThem) {
    CGetHost dialog;
    // SetNode before open shows the host and port together in one field.
    dialog.SetNode("10.0.0.5", 2345, platform::Cp932("花子"));
    dialog.open();
    EXPECT_EQ(dialog.HostEdit()->text(), QStringLiteral("10.0.0.5:2345"));
    EXPECT_EQ(dialog.NicknameEdit()->text(), QStringLiteral("花子"));
    QTest::keyClick(dialog.HostEdit(), Qt::Key_End);
    QTest::keyClicks(dialog.HostEdit(), QStringLiteral("9"));
    EXPECT_EQ(dialog.HostEdit()->text(), QStringLiteral("10.0.0.5:23459"));
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel leaves the fields unread, so Port still gives 2345 although the field shows 23459.
    EXPECT_EQ(dialog.Port(), 2345) << "Cancel reads nothing";
}

TEST(NodeDialog, AnIPv6NodeIsShownInBrackets) {
    CGetHost dialog;
    // An IPv6 host is bracketed so the colon before the port stays unambiguous.
    dialog.SetNode("2001:db8::7", 16030, "");
    EXPECT_EQ(dialog.HostEdit()->text(), QStringLiteral("[2001:db8::7]:16030"));
    EXPECT_EQ(dialog.Host(), "2001:db8::7");
    EXPECT_EQ(dialog.Port(), 16030);
}

TEST(NodeDialog, ACharacterWithoutCp932FormIsRefusedAndNothingIsLost) {
    MessageRecorder messages;
    CGetHost dialog;
    dialog.open();
    QTest::keyClicks(dialog.HostEdit(), QStringLiteral("host:100"));
    // setText skips key events. The emoji has no CP932 form, so OK shows one message, keeps the
    // dialog open and leaves the text as typed.
    dialog.NicknameEdit()->setText(QString::fromUtf8("nick\xF0\x9F\x98\x80"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(dialog.NicknameEdit()->text(), QString::fromUtf8("nick\xF0\x9F\x98\x80"));
    dialog.NicknameEdit()->setText(QStringLiteral("nick"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Nickname(), "nick");
}

TEST(NodeDialog, TheCloseBoxEndsWithCancelAfterReadingTheFields) {
    CGetHost dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    QTest::keyClicks(dialog.HostEdit(), QStringLiteral("h:1"));
    // Closing acts as Cancel but still reads the fields. `finished` fires once, with Rejected.
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_EQ(dialog.HostText(), "h:1") << "closing reads the controls";
}

TEST(NodeDialog, TextsOfTheDialog) {
    {
        // A Japanese system gets the full-width Cancel caption, any other system the half-width
        // katakana one.
        JapaneseSystem japanese(true);
        CGetHost dialog;
        dialog.open();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ノード"));
        EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("キャンセル"));
        EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("OK"));
        EXPECT_TRUE(dialog.OkButton()->isDefault());
        bool hasLabel = false;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            hasLabel |=
                label->text() == QStringLiteral("ホスト名:ポート番号　または "
                                                "127.0.0.1:ポート番号の形式で指定してください");
        EXPECT_TRUE(hasLabel);
        // Control maps the dialog's ids to its edit widgets.
        EXPECT_EQ(dialog.Control(CGetHost::kIdHostEdit), dialog.HostEdit());
        EXPECT_EQ(dialog.Control(CGetHost::kIdNicknameEdit), dialog.NicknameEdit());
    }
    {
        JapaneseSystem other(false);
        CGetHost dialog;
        dialog.open();
        EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    }
}

TEST(DialogBase, TooltipsShowTheControlsOwnText) {
    CGetHost dialog;
    dialog.open();
    QTest::keyClicks(dialog.HostEdit(), QStringLiteral("a-long-host-name:100"));
    auto hover = [&](QWidget* control) {
        // Any earlier tooltip is hidden and waited out, so a visible tip afterwards came from this
        // help event. An empty string means no tip was shown.
        QToolTip::hideText();
        EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }, 5000));
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(control, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(dialog.OkButton()), QStringLiteral("OK"));
    EXPECT_EQ(hover(dialog.HostEdit()), QStringLiteral("a-long-host-name:100"));
    EXPECT_EQ(hover(dialog.NicknameEdit()), QString()) << "an empty control shows none";
    QToolTip::hideText();
}

namespace {
class DropDialog : public CBaseDialog {
public:
    DropDialog(QWidget* owner, bool childPage) : CBaseDialog(500, owner, childPage) {
        resize(200, 120);
    }
    void OnDropFile(const std::string& path) override { dropped.push_back(path); }
    // A tab page sets no drag target, so a drag on it moves neither itself nor its holder.
    void MakeTabPage() { SetDragTarget(DragTarget::None); }
    std::vector<std::string> dropped;
};

void Drag(QWidget* widget, QPoint from, QPoint to) {
    // Press, move and release are sent straight to the widget. The global positions shift by the
    // same offset as the local ones, and the left button is held during the move.
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(from) + (to - from), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(from) + (to - from),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
} // namespace

TEST(DialogBase, AStandAloneDialogIsDraggedByItsEmptyArea) {
    DropDialog dialog(nullptr, false);
    dialog.open();
    dialog.move(100, 100);
    Drag(&dialog, QPoint(5, 5), QPoint(35, 25));
    // The drag offset (30, 20) is added to the dialog's position (100, 100).
    EXPECT_EQ(dialog.pos(), QPoint(130, 120));
}

TEST(DialogBase, ASettingsPageDragsItsDialogAndATabPageNothing) {
    QDialog holder;
    holder.resize(300, 300);
    DropDialog page(nullptr, true);
    ASSERT_TRUE(page.CreateModeless(&holder));
    holder.show();
    holder.move(50, 50);
    Drag(&page, QPoint(5, 5), QPoint(15, 25));
    // A child settings page moves its holder by the drag offset (10, 20), not itself.
    EXPECT_EQ(holder.pos(), QPoint(60, 70));

    EXPECT_EQ(page.pos(), QPoint(0, 0)) << "the page stays where it was put";

    page.MakeTabPage();
    Drag(&page, QPoint(5, 5), QPoint(15, 25));
    EXPECT_EQ(holder.pos(), QPoint(60, 70));
    EXPECT_EQ(page.pos(), QPoint(0, 0));
}

TEST(DialogBase, DroppedLocalFilesReachOnDropFile) {
    DropDialog dialog(nullptr, false);
    dialog.open();
    QMimeData mime;
    // Only local file URLs reach OnDropFile, in drop order, as CP932 paths. The https URL is left
    // out.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/共有/a.txt")),
                  QUrl(QStringLiteral("https://example.com/b")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/b"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);
    ASSERT_EQ(dialog.dropped.size(), 2u);
    EXPECT_EQ(dialog.dropped[0], platform::Cp932("/tmp/共有/a.txt"));
    EXPECT_EQ(dialog.dropped[1], "/tmp/b");
}

TEST(DialogBase, AChildPageIsNotEndedByEscape) {
    QWidget holder;
    DropDialog page(nullptr, true);
    page.CreateModeless(&holder);
    holder.show();
    page.show();
    // Escape would end a plain dialog. A child page has to stay shown.
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_TRUE(page.isVisible());
}

namespace {
class ScriptedBrowse : public CBrowse {
public:
    std::optional<QString> answer;
    QString title;
    QString directory;

protected:
    // Returns the scripted answer instead of showing the dialog, after recording the title and
    // start folder it was given.
    std::optional<QString> Run(QFileDialog& dialog) override {
        title = dialog.windowTitle();
        directory = dialog.directory().absolutePath();
        return answer;
    }
};
} // namespace

TEST(FolderChooser, ConfirmedCancelledAndUnusableFolders) {
    MessageRecorder messages;
    ScriptedBrowse browse;
    // Trailing slashes are dropped but the root "/" stays. Cancel returns the start folder. A path
    // with no CP932 form shows one message and also returns the start folder.
    browse.answer = QStringLiteral("/tmp/出力//");
    EXPECT_EQ(browse.Choose("/tmp", nullptr), platform::Cp932("/tmp/出力"));
    EXPECT_EQ(browse.title, QStringLiteral("フォルダの選択"));
    EXPECT_EQ(browse.directory, QStringLiteral("/tmp"));

    browse.answer = QStringLiteral("/");
    EXPECT_EQ(browse.Choose("/tmp", nullptr), "/");
    browse.answer.reset();
    EXPECT_EQ(browse.Choose("/tmp/start", nullptr), "/tmp/start") << "cancel keeps the start";
    EXPECT_TRUE(messages.texts.isEmpty());

    browse.answer = QString::fromUtf8("/tmp/\xF0\x9F\x98\x80");
    EXPECT_EQ(browse.Choose("/tmp/start", nullptr), "/tmp/start");
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST(FolderChooser, TheDialogChoosesFoldersOnly) {
    auto dialog = CBrowse::MakeDialog("/tmp", nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("フォルダの選択"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
}

TEST(UiHelpers, SendAndPostReachOnlyWindowsThatExist) {
    // `alive` turns null when `target` is deleted, and the helpers check it before they act.
    auto* target = new QObject;
    QPointer<QObject> alive(target);
    long result = 0;
    EXPECT_TRUE(ui::SendToWindow(
        alive, [] { return 42L; }, &result));
    EXPECT_EQ(result, 42);

    int posted = 0;
    bool queued = false;
    EXPECT_TRUE(ui::PostToWindow(
        alive, [&] { ++posted; }, &queued));
    EXPECT_TRUE(queued);
    EXPECT_EQ(posted, 0) << "a post runs later";
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, 1);

    // Posted, then the target goes before the loop delivers it.
    EXPECT_TRUE(ui::PostToWindow(alive, [&] { ++posted; }));
    // The post is queued while the target lives. Deleting the target before the loop runs means
    // the call never happens, so `posted` stays 1.
    delete target;
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, 1);

    result = 7;
    // With the target gone, both helpers return false. `result` keeps 7, so nothing was written to
    // it.
    EXPECT_FALSE(ui::SendToWindow(
        alive, [] { return 1L; }, &result));
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(ui::PostToWindow(
        alive, [&] { ++posted; }, &queued));
}

TEST(UiHelpers, ClipboardTakesTextButNotEmptyText) {
    ui::CopyTextToClipboard(QStringLiteral("192.168.0.2"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("192.168.0.2"));
    // Empty text leaves the clipboard as it was.
    ui::CopyTextToClipboard(QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("192.168.0.2"));
}

TEST(UiHelpers, EngineTextAtTheScreenEdge) {
    EXPECT_EQ(ui::FromCp932(platform::Cp932("共有")), QStringLiteral("共有"));
    // A lone lead byte is not CP932: it shows as a replacement, the rest stays.
    EXPECT_EQ(ui::FromCp932(std::string("ab\x81", 3)), QStringLiteral("ab\uFFFD"));
    EXPECT_EQ(ui::ToCp932(QStringLiteral("共有")), platform::Cp932("共有"));
    // The emoji has no CP932 form, so no value is returned.
    EXPECT_FALSE(ui::ToCp932(QString::fromUtf8("\xF0\x9F\x98\x80")).has_value());
}

TEST(UiHelpers, TheDialogFontFallsBackToAJapaneseFace) {
    // QFontInfo names the face actually matched, which can differ from the face asked for.
    QFontInfo info(ui::DialogFont());
    EXPECT_TRUE(info.family().contains(QStringLiteral("CJK JP")) ||
                info.family().contains(QStringLiteral("Gothic")))
        << info.family().toStdString();
}

TEST(MessageSeam, AnAnswererAnswersInsteadOfTheUser) {
    ui::MessageRequest seen;
    // The answerer's return value becomes ShowMessage's result. The request also carries the
    // program's window title and the buttons asked for.
    ui::SetMessageAnswerer([&](const ui::MessageRequest& request) {
        seen = request;
        return QMessageBox::Cancel;
    });
    EXPECT_EQ(ui::ShowMessage(nullptr, QStringLiteral("Tovrelを終了しますか?"),
                              QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Cancel);
    ui::SetMessageAnswerer({});
    EXPECT_EQ(seen.text, QStringLiteral("Tovrelを終了しますか?"));
    EXPECT_EQ(seen.title, QStringLiteral("Tovrel"));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

// A horizontal dialog unit is a quarter of the average Latin letter, a
// vertical one an eighth of the font's height: four by eight units make one
// average character cell.
TEST(DialogUnits, FourByEightUnitsAreOneAverageCharacter) {
    const QFont font = ui::DialogFont();
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average is the width of the 52 Latin letters divided by 52.
    const double average = metrics.horizontalAdvance(letters) / 52.0;
    const QRect cell = ui::DialogUnitsToPixels(font, 4, 8, 4, 8);
    EXPECT_NEAR(cell.width(), average, 1.0);
    EXPECT_EQ(cell.height(), metrics.height());
    // The position (4, 8) converts with the same scale as the size, so the top-left corner equals
    // one cell's width and height.
    EXPECT_EQ(cell.topLeft(), QPoint(cell.width(), cell.height()));
    // A button of 50 units holds its six-letter caption with room to spare
    // and is far narrower than fifty characters.
    const QRect button = ui::DialogUnitsToPixels(font, 0, 0, 50, 14);
    // 50 horizontal units are 50 / 4 = 12.5 average characters, with 2 pixels allowed for
    // rounding.
    EXPECT_NEAR(button.width(), 12.5 * average, 2.0);
}
