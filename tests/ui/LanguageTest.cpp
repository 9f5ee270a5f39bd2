// The window in Japanese and in English: how the language is chosen, Qt's
// own texts, every text of the window and its dialogs in both languages, and
// lists whose columns fit their headers and states the first time they show.
#include "ui/Language.h"
#include "manage/CNode.h"
#include "net/SockState.h"
#include "pages/CTabBaseDialog.h"
#include "pages/CTabDlgSearch.h"
#include "pages/CTabDlgShare.h"
#include "platform/CodePage.h"
#include "protocol/ErrorCodes.h"
#include "store/FileUtil.h"
#include "store/LanguageSetting.h"
#include "support/EventLoopWait.h"
#include "support/TempFolder.h"
#include "ui/CGetHost.h"
#include "ui/CListCtrlBase.h"
#include "ui/CProgressDelegate.h"
#include "ui/CResumeFileDlg.h"
#include "ui/CSettingDlg.h"
#include "ui/CUIListCommon.h"
#include "ui/CUIListCtrlFileProg.h"
#include "ui/CUIListCtrlMode.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"
#include "window/CMainFrame.h"
#include "window/CTovrelViewClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Kana, kanji, Japanese punctuation and the full- and half-width forms.
bool HasJapanese(const QString& text) {
    // Each UTF-16 unit is tested on its own against three ranges: 0x3000–0x30FF (Japanese
    // punctuation, hiragana, katakana), 0x3400–0x9FFF (kanji) and 0xFF00–0xFFEF (full- and
    // half-width forms). For example, "はい" is caught by its first unit, 0x306F, while "OK" passes
    // every unit and returns false. Characters stored as surrogate pairs fall outside all three
    // ranges.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// A text the user reads, and where it stands.
struct Shown {
    // Built as the widget's class name, a space, then the kind of text, e.g. "QLabel text", so a
    // failure message points at the control. The defaulted == compares both fields, so a text that
    // moved to another control also counts as changed.
    QString where;
    QString text;
    bool operator==(const Shown&) const = default;
};

// Empty texts are dropped, so a widget with no tooltip or a separator action with no text adds no
// entry; this keeps the count and order of entries down to texts a user can actually read.
void AddText(std::vector<Shown>& texts, const QWidget* w, const QString& what,
             const QString& text) {
    if (!text.isEmpty())
        texts.push_back({QString::fromLatin1(w->metaObject()->className()) + u' ' + what, text});
}

// Every text `root` and the widgets in it show or can show: titles, tooltips,
// button, label and group texts, tabs, tree items, the chosen entry of a
// combo box, menu items and column headers.
void CollectTexts(const QWidget* root, std::vector<Shown>& texts) {
    // The root comes first, then its descendants in findChildren order; the Japanese test compares
    // two collections index by index, so this order must be the same for two windows built the
    // same way.
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        widgets.append(child);
    for (const QWidget* w : widgets) {
        // Only top-level windows add a title; a child's windowTitle is not shown on screen.
        if (w->isWindow())
            AddText(texts, w, QStringLiteral("title"), w->windowTitle());
        AddText(texts, w, QStringLiteral("tooltip"), w->toolTip());
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            AddText(texts, w, QStringLiteral("text"), button->text());
        if (auto* label = qobject_cast<const QLabel*>(w))
            AddText(texts, w, QStringLiteral("text"), label->text());
        if (auto* group = qobject_cast<const QGroupBox*>(w))
            AddText(texts, w, QStringLiteral("title"), group->title());
        if (auto* edit = qobject_cast<const QLineEdit*>(w))
            AddText(texts, w, QStringLiteral("placeholder"), edit->placeholderText());
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            AddText(texts, w, QStringLiteral("choice"), combo->currentText());
        if (auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                AddText(texts, w, QStringLiteral("tab"), tabs->tabText(i));
        }
        if (auto* tree = qobject_cast<const QTreeWidget*>(w)) {
            // Depth-first walk with an explicit stack: the top-level items are pushed, each popped
            // item adds its first column and pushes its children, so siblings come out last-first.
            // Only column 0 of each item is read.
            std::vector<const QTreeWidgetItem*> items;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                items.push_back(tree->topLevelItem(i));
            while (!items.empty()) {
                const QTreeWidgetItem* item = items.back();
                items.pop_back();
                AddText(texts, w, QStringLiteral("item"), item->text(0));
                for (int i = 0; i < item->childCount(); ++i)
                    items.push_back(item->child(i));
            }
        }
        // Menus are widgets of their own, so each menu found among the children lists its actions
        // here even when it is not open.
        if (auto* menu = qobject_cast<const QMenu*>(w)) {
            for (const QAction* action : menu->actions())
                AddText(texts, w, QStringLiteral("menu item"), action->text());
        }
        // Every column of the table's model adds its horizontal header, whether or not that column
        // is visible.
        if (auto* table = qobject_cast<const QTableView*>(w)) {
            for (int c = 0; c < table->model()->columnCount(); ++c)
                AddText(texts, w, QStringLiteral("header"),
                        table->model()->headerData(c, Qt::Horizontal).toString());
        }
    }
}

// Texts too wide for the control that shows them (cut off on the screen);
// controls hidden on purpose are passed over.
std::vector<Shown> CutTexts(const QWidget* root) {
    // isHidden is true only for a widget that was hidden itself; a control inside a hidden parent
    // is still measured.
    std::vector<Shown> cut;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isHidden())
            continue;
        const QFontMetrics metrics = w->fontMetrics();
        QString text;
        int needed = 0;
        // Check boxes and labels are judged by their size hint, which already includes the
        // indicator or margins. Push buttons and group titles are judged by the text's advance
        // plus a fixed slack of 4 or 8 pixels. For example, a button whose text advances 60 pixels
        // but is 62 pixels wide needs 64 and is reported.
        if (auto* box = qobject_cast<const QCheckBox*>(w)) {
            text = box->text();
            needed = box->sizeHint().width();
        } else if (auto* button = qobject_cast<const QPushButton*>(w)) {
            text = button->text();
            needed = metrics.horizontalAdvance(text) + 4;
        } else if (auto* label = qobject_cast<const QLabel*>(w)) {
            text = label->text();
            needed = label->sizeHint().width();
        } else if (auto* group = qobject_cast<const QGroupBox*>(w)) {
            text = group->title();
            needed = metrics.horizontalAdvance(text) + 8;
        }
        if (!text.isEmpty() && needed > w->width())
            cut.push_back({QStringLiteral("%1 needs %2 pixels, has %3:")
                               .arg(QString::fromLatin1(w->metaObject()->className()))
                               .arg(needed)
                               .arg(w->width()),
                           text});
    }
    return cut;
}

// The whole window on a node of its own, with a search tab open, the
// settings dialog on every page, the node dialog and the file chooser of a
// resume, made after the language is installed.
struct Window {
    // The node, its actions and the frame are built in that order because each takes a reference
    // to the one before. The node works in a fresh temporary folder, so no settings carry over
    // between tests. Because the constructor is the place where every text is created, the
    // language has to be installed before it runs.
    Window() {
        node = std::make_unique<CNode>(dir.Path());
        actions = std::make_unique<CNodeActions>(*node);
        frame = std::make_unique<CMainFrame>(*actions);
        frame->resize(960, 680);
        // Opening a search tab adds that tab's controls and texts, so they are collected and
        // measured too.
        frame->ClientView().OpenSearch("report");
        frame->show();
        // Stored rather than asserted, because the constructor cannot use gtest's ASSERT; each
        // test checks the result itself.
        exposed = QTest::qWaitForWindowExposed(frame.get());
        // The shared folders are read in the background: their page shows
        // "読み込み中..." until then.
        CTabDlgShare* share = frame->findChild<CTabDlgShare*>();
        // rebuilt is false when no share page exists or its status text never empties within the
        // wait, so a test that asserts it does not read the placeholder status.
        rebuilt = share && WaitUntil([&] { return share->StatusText().isEmpty(); }, 10000);
        // open() shows each dialog without blocking, so the constructor returns with all four
        // windows on screen and their texts already set.
        settings = std::make_unique<CSettingDlg>(values);
        settings->open();
        nodeDialog = std::make_unique<CGetHost>();
        nodeDialog->open();
        resume = std::make_unique<CResumeFileDlg>(frame->Actions());
        resume->open();
    }
    // The resets run in reverse order of construction, so the dialogs and the frame go before the
    // actions and the node they refer to. The temporary folder is a member and is destroyed after
    // all of them.
    ~Window() {
        resume.reset();
        nodeDialog.reset();
        settings.reset();
        frame.reset();
        actions.reset();
        node.reset();
    }

    // This order fixes the order of the collected texts and of the windows checked for cut texts.
    std::vector<const QWidget*> Windows() const {
        return {frame.get(), settings.get(), nodeDialog.get(), resume.get()};
    }

    std::vector<Shown> Texts() const {
        std::vector<Shown> texts;
        for (const QWidget* window : Windows())
            CollectTexts(window, texts);
        // The tray tooltip and the quit question are not inside any widget tree, so they are added
        // by hand.
        texts.push_back({QStringLiteral("tray tip"), frame->TrayIcon().toolTip()});
        texts.push_back({QStringLiteral("quit question"), CMainFrame::QuitQuestion()});
        // What the lists show in their state, direction and message columns.
        for (const QString& state : ui::EveryStateWords())
            texts.push_back({QStringLiteral("state"), state});
        // Besides the named codes, 12345 goes through the same cast, so the words given to that
        // value are checked as well.
        for (int code : std::initializer_list<int>{
                 kErrConnect, kErrSocket, kErrFileOpen, kErrProtocol, kErrSend, kErrAccess,
                 kErrUpMode, kErrMove, kErrVersion, kErrLinesFull, kErrUserDisconnect,
                 kErrPeerDisconnect, kErrSlow, kErrSilent, kErrPeer, kErrDiskFull, 12345})
            texts.push_back({QStringLiteral("error %1").arg(code),
                             ui::ErrorWords(static_cast<ErrorCode>(code))});
        // Every CUIListCtrlMode in the frame adds each text its direction column can show.
        for (const QWidget* w : frame->findChildren<CUIListCtrlMode*>())
            for (const QString& text : static_cast<const CUIListCtrlMode*>(w)->ColumnTexts(
                     CUIListCtrlMode::kColumnDirection))
                texts.push_back({QStringLiteral("direction"), text});
        // The messages of the page actions.
        const OutcomeCode codes[] = {
            OutcomeCode::ResumeChoiceNeeded,  OutcomeCode::NodePortZero,
            OutcomeCode::ConnectedPortZero,   OutcomeCode::PeerPortZero,
            OutcomeCode::NoControlConnection, OutcomeCode::BadFileName,
            OutcomeCode::ListenFailed,        OutcomeCode::RestartNeeded,
            OutcomeCode::ControlCharacter,    OutcomeCode::BadLink,
            OutcomeCode::NotListed,
        };
        // Each outcome code is paired with no system error, EACCES and EADDRINUSE: 11 codes × 3 =
        // 33 entries, all with the subject "100".
        for (OutcomeCode code : codes) {
            for (int error : {0, EACCES, EADDRINUSE}) {
                ActionOutcome outcome{code};
                outcome.subject = "100";
                outcome.systemError = error;
                texts.push_back({QStringLiteral("outcome"), ui::OutcomeWords(outcome)});
            }
        }
        return texts;
    }

    TempFolder dir;
    std::unique_ptr<CNode> node;
    std::unique_ptr<CNodeActions> actions;
    std::unique_ptr<CMainFrame> frame;
    bool exposed = false;
    bool rebuilt = false;
    CSettingsActions::Values values;
    std::unique_ptr<CSettingDlg> settings;
    std::unique_ptr<CGetHost> nodeDialog;
    std::unique_ptr<CResumeFileDlg> resume;
};

// Installs a language for one test and takes it away afterwards.
struct Installed {
    // ok records whether the install succeeded. The destructor removes the language even after a
    // failed install, so the next test starts without one.
    explicit Installed(ui::Language language) { ok = ui::InstallLanguage(language); }
    ~Installed() { ui::RemoveLanguage(); }
    bool ok = false;
};

} // namespace

// The environment cases cover the choice of session language. A non-empty LC_ALL wins, then
// LC_MESSAGES, then LANG. A bare "ja" counts as Japanese, and "C" in LC_ALL gives English even
// when both others say Japanese. Every other case, including all three empty, gives English.
TEST(Language, CommandLineThenSettingThenSessionDecide) {
    using ui::Language;
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language session;
    };
    const Case sessions[] = {
        {"", "", "ja_JP.UTF-8", Language::Japanese},
        {"", "", "ja", Language::Japanese},
        {"", "", "en_GB.UTF-8", Language::English},
        {"", "", "de_DE.UTF-8", Language::English},
        {"", "", "C.UTF-8", Language::English},
        {"", "", "", Language::English},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", Language::Japanese},
        {"", "en_US.UTF-8", "ja_JP.UTF-8", Language::English},
        {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Language::Japanese},
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", Language::English},
    };
    for (const Case& c : sessions) {
        const std::map<std::string, std::string> env{
            {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        // The reader hands back the table's value by name. env.at throws if SessionLanguage asks
        // for any variable other than these three, so that call would fail the test.
        EXPECT_EQ(ui::SessionLanguage([&](const char* name) { return env.at(name); }), c.session)
            << c.lcAll << "/" << c.lcMessages << "/" << c.lang;
    }

    struct Choice {
        std::optional<Language> commandLine;
        const char* setting;
        Language session;
        Language shown;
    };
    // A command-line language beats the stored setting. A setting of "en" or "ja" beats the
    // session. An unknown setting such as "fr", or an empty one, falls back to the session
    // language.
    const Choice choices[] = {
        {std::nullopt, "", Language::Japanese, Language::Japanese},
        {std::nullopt, "", Language::English, Language::English},
        {std::nullopt, "en", Language::Japanese, Language::English},
        {std::nullopt, "ja", Language::English, Language::Japanese},
        {std::nullopt, "fr", Language::Japanese, Language::Japanese},
        {Language::English, "ja", Language::Japanese, Language::English},
        {Language::Japanese, "en", Language::English, Language::Japanese},
    };
    for (const Choice& c : choices)
        EXPECT_EQ(ui::ChooseLanguage(c.commandLine, c.setting, c.session), c.shown) << c.setting;
    EXPECT_EQ(ui::ParseLanguage("ja"), Language::Japanese);
    EXPECT_EQ(ui::ParseLanguage("en"), Language::English);
    // Parsing is case-sensitive: "EN" and the empty string name no language.
    EXPECT_EQ(ui::ParseLanguage("EN"), std::nullopt);
    EXPECT_EQ(ui::ParseLanguage(""), std::nullopt);
}

TEST(Language, QtsOwnButtonsFollowTheWindow) {
    struct Case {
        ui::Language language;
        const char* ok;
        const char* cancel;
        const char* yes;
        const char* no;
    };
    const Case cases[] = {
        {ui::Language::Japanese, "OK", "キャンセル", "はい", "いいえ"},
        {ui::Language::English, "OK", "Cancel", "Yes", "No"},
    };
    for (const Case& c : cases) {
        Installed language(c.language);
        // On failure the message prints the folder searched for Qt's translations.
        ASSERT_TRUE(language.ok) << ui::QtTranslationsFolder().toStdString();
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tovrel"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        // open() rather than exec(), so the box shows and its buttons carry their translated texts
        // without blocking the test.
        box.open();
        // The text of a button without its shortcut ("&Yes", "はい(&Y)").
        auto shown = [&](QMessageBox::StandardButton which) {
            QString text = box.button(which)->text().remove(u'&');
            // For example, "はい(&Y)" becomes "はい(Y)" once & is removed; it ends with ')' and has
            // '(' three from the end, so three units are chopped, leaving "はい". "&Yes" simply
            // becomes "Yes".
            if (text.endsWith(u')') && text.size() > 3 && text[text.size() - 3] == u'(')
                text.chop(3);
            return text.toStdString();
        };
        // "OK" is expected unchanged in both languages.
        EXPECT_EQ(shown(QMessageBox::Ok), c.ok);
        EXPECT_EQ(shown(QMessageBox::Cancel), c.cancel);
        EXPECT_EQ(shown(QMessageBox::Yes), c.yes);
        EXPECT_EQ(shown(QMessageBox::No), c.no);
        box.close();
    }
}

TEST(WindowLanguage, EnglishLeavesNoJapaneseTextAndCutsNone) {
    Installed english(ui::Language::English);
    ASSERT_TRUE(english.ok);
    Window window;
    ASSERT_TRUE(window.exposed);
    ASSERT_TRUE(window.rebuilt);
    const std::vector<Shown> texts = window.Texts();
    // A lower bound on the count, so a collection that found almost nothing cannot pass the checks
    // below with nothing to check.
    ASSERT_GT(texts.size(), 150u);
    for (const Shown& shown : texts)
        EXPECT_FALSE(HasJapanese(shown.text))
            << shown.where.toStdString() << ": " << shown.text.toStdString();
    // Texts that reach the engine as CP932 stay within it.
    for (const Shown& shown : texts) {
        if (shown.where == QStringLiteral("outcome")) {
            // ToCp932 gives no value when a text cannot be encoded; only outcome texts are held to
            // this rule.
            EXPECT_TRUE(ui::ToCp932(shown.text).has_value()) << shown.text.toStdString();
        }
    }
    // The settings dialog on each of its pages, the node dialog and the window.
    QTreeWidget& tree = window.settings->Tree();
    // Only the children of top-level items are collected as pages; the top-level items themselves
    // are never selected.
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        for (int j = 0; j < tree.topLevelItem(i)->childCount(); ++j)
            items.push_back(tree.topLevelItem(i)->child(j));
    for (QTreeWidgetItem* item : items) {
        // Selecting an item switches the dialog's page. All four windows are measured again after
        // each switch, so a cut text in the frame is reported once per page.
        tree.setCurrentItem(item);
        for (const QWidget* w : window.Windows())
            for (const Shown& cut : CutTexts(w))
                ADD_FAILURE() << "cut: " << cut.where.toStdString() << " "
                              << cut.text.toStdString();
    }
}

TEST(WindowLanguage, JapaneseChangesNoTextOfTheWindow) {
    // The window of a Japanese session as it was before it had translations.
    std::vector<Shown> asWritten;
    {
        // With no translator installed and the system forced to look Japanese, the texts come out
        // exactly as the source writes them. The override is lifted before the Japanese
        // translation is installed for the second window.
        ui::RemoveLanguage();
        ui::OverrideJapaneseSystem(true);
        Window window;
        asWritten = window.Texts();
        ui::OverrideJapaneseSystem(std::nullopt);
    }
    Installed japanese(ui::Language::Japanese);
    ASSERT_TRUE(japanese.ok);
    Window window;
    ASSERT_TRUE(window.rebuilt);
    const std::vector<Shown> shown = window.Texts();
    // Equal sizes first, so the index-by-index comparison below cannot read past either vector.
    ASSERT_EQ(shown.size(), asWritten.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], asWritten[i])
            << shown[i].where.toStdString() << ": " << shown[i].text.toStdString() << " / "
            << asWritten[i].text.toStdString();
}

TEST(WindowLanguage, TheSettingsDialogKeepsTheLanguageInASectionOfItsOwn) {
    TempFolder dir;
    // The node's own section, with CRLF line ends, which must still open the file after each save.
    const std::string before = "[SET_SERVER]\r\nFILE_PORT=16030\r\nNICKNAME=me\r\n";
    WriteBytes(dir / "Setting.ini", before);
    CNode node(dir.Path());
    CNodeActions actions(node);
    QWidget host;
    // host is the Qt parent of the page and deletes it when host goes out of scope.
    auto* page = new CTabBaseDialog(actions, &host);
    page->CreateModeless(&host);
    host.resize(500, 300);
    page->setGeometry(0, 0, 500, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    struct Step {
        int entry; // in the language box: 0 the desktop's, 1 Japanese, 2 English
        const char* stored;
    };
    // English, then Japanese, then the desktop's choice, each expected to store its own value:
    // "en", "ja", then "".
    for (const Step step : {Step{2, "en"}, Step{1, "ja"}, Step{0, ""}}) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        // The timer polls every 10 ms for the settings dialog as the active modal widget. ran
        // makes the handler act only once, even if another tick arrives before stop. ran is
        // checked right after click returns, so the dialog has to be shown and accepted during the
        // click.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
            if (!dialog || ran)
                return;
            ran = true;
            poll.stop();
            dialog->LanguagePage()->Box().setCurrentIndex(step.entry);
            dialog->accept();
        });
        poll.start();
        page->Button(CTabBaseDialog::kIdSettings)->click();
        ASSERT_TRUE(ran);
        EXPECT_EQ(ReadLanguageSetting(dir.Path()), step.stored);
    }
    // The node's own section reads as it did, followed by the window's.
    const std::string after = ReadBytes(dir / "Setting.ini");
    // rfind(before, 0) == 0 means the file still begins with the node's section exactly as
    // written.
    EXPECT_EQ(after.rfind(before, 0), 0u) << after;
    // The last step stored the desktop's choice, so the window's section holds an empty LANGUAGE
    // value.
    EXPECT_NE(after.find("[SET_WINDOW]\r\nLANGUAGE=\r\n"), std::string::npos) << after;
}

TEST(ColumnWidths, AListShownFirstFitsItsHeadersAndStatesInBothLanguages) {
    for (ui::Language language : {ui::Language::Japanese, ui::Language::English}) {
        Installed installed(language);
        Window window;
        const QList<CListCtrlBase*> lists = window.frame->findChildren<CListCtrlBase*>();
        ASSERT_EQ(lists.size(), 9u) << "four lists in each half, and the nodes nearby";
        for (CListCtrlBase* list : lists) {
            const std::string name = list->metaObject()->className();
            // Twice the focus frame's horizontal margin plus one on each side; for example, a
            // metric of 2 gives 6 pixels added to every text.
            const int margins =
                2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            auto fits = [&](int column, const QString& text) {
                return list->fontMetrics().horizontalAdvance(text) + margins <=
                       list->header()->sectionSize(column);
            };
            // Every column must be at least as wide as its header asks, in both languages.
            for (int c = 0; c < list->GetColumnCount(); ++c)
                EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c))
                    << name << " header "
                    << list->Model()->headerData(c, Qt::Horizontal).toString().toStdString();
            if (dynamic_cast<CUIListCtrlFileProg*>(list)) {
                for (const QString& state : ui::EveryStateWords())
                    EXPECT_TRUE(fits(CUIListCtrlFileProg::kColumnTask, state))
                        << name << " " << state.toStdString();
                EXPECT_TRUE(
                    fits(CUIListCtrlFileProg::kColumnTimeLeft, QStringLiteral("9999:59:59")));
                EXPECT_TRUE(
                    fits(CUIListCtrlFileProg::kColumnMethod, QStringLiteral("Up +Ctrl +Open")));
                // The percent column must leave the progress delegate at least its minimum width.
                EXPECT_GE(list->header()->sectionSize(CUIListCtrlFileProg::kColumnPercent),
                          CProgressDelegate::kMinimumWidth);
            }
            if (dynamic_cast<CUIListCtrlMode*>(list)) {
                // A direction word is chosen to match the language installed for this pass.
                const char* open = language == ui::Language::Japanese ? "接続中" : "Connected";
                EXPECT_TRUE(fits(CUIListCtrlMode::kColumnDirection, QString::fromUtf8(open)));
            }
        }
    }
}

TEST(ColumnWidths, StoredWidthsHoldHoweverNarrow) {
    TempFolder dir;
    // The first list stores three widths. The second stores nine, all narrower than any header;
    // both end with a trailing comma.
    WriteBytes(dir / "Setting.ini", "[LIST_CTRL_DOWN]\r\nLIST_WIDTH=20,10,5,\r\n"
                                    "[LIST_RECEIVE_FILEDOWN]\r\nLIST_WIDTH=9,8,7,6,5,4,3,2,1,\r\n");
    Installed english(ui::Language::English);
    CNode node(dir.Path());
    CNodeActions actions(node);
    CMainFrame frame(actions);
    std::map<std::string, std::string> widths;
    for (auto* list : frame.findChildren<CUIListCommon*>())
        widths[list->GetListName()] = list->GetColumnWidthsText();
    EXPECT_EQ(widths["LIST_CTRL_DOWN"], "20,10,5,");
    // A width the text does not give takes the default, as it did.
    EXPECT_EQ(widths["LIST_RECEIVE_FILEDOWN"], "9,8,7,6,5,4,3,2,1,70,");
}

// Every word the window makes from a transfer's codes (each state, each
// error, a download that went on as an up request after each failure) and
// from each outcome and bad link: none Japanese in the English window, and
// no English letter in the Japanese one (a port number or a subject aside).
TEST(WindowLanguage, TheWordsOfEveryCodeAreInTheWindowsLanguage) {
    // 4242 is cast like the named codes so that its words are checked too.
    const ErrorCode errors[] = {kErrConnect,
                                kErrSocket,
                                kErrFileOpen,
                                kErrProtocol,
                                kErrSend,
                                kErrAccess,
                                kErrUpMode,
                                kErrMove,
                                kErrVersion,
                                kErrLinesFull,
                                kErrUserDisconnect,
                                kErrPeerDisconnect,
                                kErrSlow,
                                kErrSilent,
                                kErrPeer,
                                kErrDiskFull,
                                static_cast<ErrorCode>(4242)};
    const TransferState states[] = {TransferState::Preparing,    TransferState::Complete,
                                    TransferState::Incomplete,   TransferState::Connecting,
                                    TransferState::Connected,    TransferState::Waiting,
                                    TransferState::Transferring, TransferState::Registered};
    // A lambda rather than a list, because the words are made at call time in the installed
    // language; it is called once per language. It yields 32 state texts (8 states × sending ×
    // many lines), 51 error texts (17 codes × 3), one full-disk text, 10 outcomes and 8 link
    // errors.
    const auto words = [&] {
        std::vector<QString> all;
        for (TransferState state : states) {
            for (bool sending : {false, true}) {
                for (bool many : {false, true}) {
                    TransferRow row;
                    row.state = state;
                    row.sending = sending;
                    row.manyLines = many;
                    all.push_back(ui::StateWords(row));
                }
            }
        }
        for (ErrorCode error : errors) {
            all.push_back(ui::ErrorWords(error));
            TransferRow failed;
            failed.error = error;
            all.push_back(ui::MessageWords(failed));
            TransferRow fallback; // a direct try that failed, going on as an up request
            fallback.upRequest = true;
            fallback.fallback = true;
            fallback.fallbackReason = error;
            all.push_back(ui::MessageWords(fallback));
        }
        TransferRow full; // a full disk, with the folder (digits only: no letters of its own)
        full.error = kErrDiskFull;
        // The folder is made of digits and slashes, so it adds no letters that the Japanese check
        // would catch.
        full.errorPath = "/1/2";
        all.push_back(ui::MessageWords(full));
        for (OutcomeCode code :
             {OutcomeCode::ResumeChoiceNeeded, OutcomeCode::NodePortZero,
              OutcomeCode::ConnectedPortZero, OutcomeCode::PeerPortZero,
              OutcomeCode::NoControlConnection, OutcomeCode::BadFileName, OutcomeCode::ListenFailed,
              OutcomeCode::RestartNeeded, OutcomeCode::ControlCharacter, OutcomeCode::NotListed})
            all.push_back(ui::OutcomeWords(ActionOutcome(code, "", EADDRINUSE)));
        for (LinkError error :
             {LinkError::TooLong, LinkError::Scheme, LinkError::Malformed, LinkError::Host,
              LinkError::Port, LinkError::Nickname, LinkError::Path, LinkError::Size})
            all.push_back(ui::LinkErrorWords(error));
        return all;
    };
    {
        // Scoped so the English translation is removed before the Japanese one is installed.
        Installed english(ui::Language::English);
        ASSERT_TRUE(english.ok);
        for (const QString& text : words()) {
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
        }
    }
    Installed japanese(ui::Language::Japanese);
    ASSERT_TRUE(japanese.ok);
    for (const QString& text : words()) {
        // Port 0 is the name of a mode, tovrel:// the link's scheme and nick,
        // file and size the names of its parts, as the link spells them; the
        // system's own words for an error number are ASCII in any language.
        QString letters = text;
        // The spelled parts are removed before the letter check, so each may appear in a Japanese
        // text without failing it.
        for (const char* spelled : {"Port0", "tovrel://", "(nick)", "(file)", "(size)"})
            letters.remove(QString::fromLatin1(spelled));
        // The C library's words for EADDRINUSE are removed too, since an outcome made with that
        // error may contain them.
        letters.remove(QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
        // After the removals, any Latin letter left means a text was not translated.
        EXPECT_FALSE(letters.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << text.toStdString();
    }
}
