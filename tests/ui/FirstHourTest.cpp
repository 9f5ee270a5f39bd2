// A user's first hour with the window: invitation links handed to it (the
// node dialog filled from the link, nothing registered before OK, a bad link
// refused naming its part, a link passed over by a second start), this
// node's links on the clipboard, and the first-start assistant on a new data
// folder.
#include "window/FirstHour.h"
#include "app/CNodeActions.h"
#include "manage/CNode.h"
#include "pages/CTabDlgShare.h"
#include "platform/CodePage.h"
#include "store/LanguageSetting.h"
#include "support/EventLoopWait.h"
#include "support/NodeProcess.h"
#include "support/TempFolder.h"
#include "ui/CBrowse.h"
#include "ui/CFrontChannel.h"
#include "ui/CGetHost.h"
#include "ui/CSettingDlg.h"
#include "ui/FirstStartWizard.h"
#include "ui/Language.h"
#include "ui/LinkOpener.h"
#include "ui/MessageSeam.h"
#include "ui/OwnLinkCopy.h"
#include "ui/SharedFilesDialog.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"
#include "window/CMainFrame.h"
#include "window/CTovrelWindowApp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Converts UTF-8 text to the code page 932 bytes that node rows and settings hold nicknames in, so
// the tests can compare them with what the window stored. The result is unwrapped with value(), so
// only text that converts may be passed.
std::string Cp932(const char* utf8) {
    return platform::Utf8ToCp932(utf8).value();
}

// Every message box the window would show, answered with `answer`.
struct Messages {
    // Installs one answerer for every message box the window asks for. It records each request's
    // text and icon in order, then answers from `answers` while any are queued and with `answer`
    // after that. The lambda holds `this`, so the object must stay where it was built while its
    // answerer is set.
    explicit Messages(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        ui::SetMessageAnswerer([this, answer](const ui::MessageRequest& request) {
            said.push_back(request.text);
            icons.push_back(request.icon);
            // Example: with `answers` = {Cancel} and the default Ok, the first box is answered
            // Cancel and every later one Ok.
            return answers.empty() ? answer : Next();
        });
    }
    // Clears the answerer with an empty function so that no later box writes into a destroyed
    // object. Because this clears it unconditionally, two Messages must not be alive at once; the
    // tests close one scope before they build the next.
    ~Messages() { ui::SetMessageAnswerer({}); }
    // Pops the oldest queued answer; it is only called when `answers` is not empty.
    QMessageBox::StandardButton Next() {
        const QMessageBox::StandardButton next = answers.front();
        answers.erase(answers.begin());
        return next;
    }
    std::vector<QString> said;
    std::vector<QMessageBox::Icon> icons;
    std::vector<QMessageBox::StandardButton> answers; // first ones, before `answer`
};

// A started node on a data folder of its own; `existing` writes a
// Setting.ini first, so the folder is not new.
struct StartedNode {
    // Setting.ini is written before CNode is built because the node decides at start whether its
    // data folder is new (see IsNewDataFolder). A failed Start is only an EXPECT, since a
    // constructor cannot stop the test.
    explicit StartedNode(bool existing = true) {
        if (existing)
            WriteBytes(dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=me\r\n");
        node = std::make_unique<CNode>(dir.Path());
        actions = std::make_unique<CNodeActions>(*node);
        const ActionOutcome started = actions->Start();
        EXPECT_TRUE(started.Succeeded());
    }
    // Stops the node's work before anything is destroyed. It then releases `actions` before
    // `node`, because the actions were built on `*node`; `dir` outlives both.
    ~StartedNode() {
        actions->Stop();
        actions.reset();
        node.reset();
    }
    // Counts the nodes in the Registered list; every link test checks that this stays 0 until OK
    // is pressed.
    std::size_t Registered() const { return actions->Views().NodeCount(NodeList::Registered); }

    TempFolder dir;
    std::unique_ptr<CNode> node;
    std::unique_ptr<CNodeActions> actions;
    // Parent for the dialogs the tests open; it is never shown.
    QWidget window;
};

// Answers the folder chooser with the next of its answers.
class AnsweringBrowse : public CBrowse {
public:
    explicit AnsweringBrowse(std::vector<QString> answers) : m_answers(std::move(answers)) {}

protected:
    // Stands in for running the folder dialog: each call hands out the next answer. Once all the
    // answers are used it returns nullopt.
    std::optional<QString> Run(QFileDialog&) override {
        if (m_next >= m_answers.size())
            return std::nullopt;
        return m_answers[m_next++];
    }

private:
    std::vector<QString> m_answers;
    std::size_t m_next = 0;
};

// --- Links handed to the window -------------------------------------------

struct GoodLinkCase {
    const char* text;
    // An IPv6 host keeps its brackets in the field, as in the fourth case.
    const char* hostField; // what the node dialog's host field shows
    const char* nickname;  // UTF-8
    bool file;
};

// Covers a plain link, one padded with spaces and a newline (the field shows it trimmed), an
// upper-case scheme, a link with no nickname (empty field), a bracketed IPv6 host, and a file
// link, which still fills the node dialog.
const GoodLinkCase kGoodLinks[] = {
    {"tovrel://127.0.0.1:40001/?nick=bee", "127.0.0.1:40001", "bee", false},
    {"  tovrel://127.0.0.1:40002/?nick=%E3%81%9F%E3%82%8D%E3%81%86\n", "127.0.0.1:40002", "たろう",
     false},
    {"TOVREL://localhost:40003/", "localhost:40003", "", false},
    {"tovrel://[::1]:40004/?nick=six", "[::1]:40004", "six", false},
    {"tovrel://127.0.0.1:40005/?nick=bee&file=songs%2Fa%20b.mp3&size=1234", "127.0.0.1:40005",
     "bee", true},
};

// Each case gets a fresh node and a fresh opener, so no dialog or registration carries over from
// the previous case.
TEST(LinkOpen, AGoodLinkFillsTheNodeDialogAndRegistersNothingBeforeOk) {
    for (const GoodLinkCase& c : kGoodLinks) {
        SCOPED_TRACE(c.text);
        StartedNode node;
        Messages messages;
        ui::LinkOpener opener(*node.actions, &node.window);
        opener.Open(QString::fromUtf8(c.text));
        CGetHost* dialog = opener.Dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->HostEdit()->text(), QString::fromUtf8(c.hostField));
        EXPECT_EQ(dialog->NicknameEdit()->text(), QString::fromUtf8(c.nickname));
        EXPECT_TRUE(messages.said.empty());
        // Lets any queued work run before counting, so a registration made through the event loop
        // would show here.
        QApplication::processEvents();
        EXPECT_EQ(node.Registered(), 0U);
        // Cancel: still nothing.
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(node.Registered(), 0U);
        EXPECT_TRUE(messages.said.empty());
    }
}

struct BadLinkCase {
    const char* text;
    LinkError error;
};

// Fourteen links that are each refused at one part. tooLong pads the nickname with 1100 'a's so
// that only the length is wrong.
TEST(LinkOpen, ABadLinkIsRefusedNamingItsPartAndChangesNothing) {
    const std::string tooLong = "tovrel://127.0.0.1:1/?nick=" + std::string(1100, 'a');
    const BadLinkCase cases[] = {
        {"http://127.0.0.1:40001/?nick=bee", LinkError::Scheme},
        {"tovrel:/127.0.0.1:40001/", LinkError::Scheme},
        {"tovrel://127.0.0.1:0/?nick=bee", LinkError::Port},
        {"tovrel://127.0.0.1:65536/", LinkError::Port},
        {"tovrel://127.0.0.1/", LinkError::Port},
        {"tovrel://bad host:40001/", LinkError::Host},
        {"tovrel://::1:40001/", LinkError::Host},
        {"tovrel://127.0.0.1:40001/?nick=%01", LinkError::Nickname},
        {"tovrel://127.0.0.1:40001/?nick=%F0%9F%98%80", LinkError::Nickname},
        {"tovrel://127.0.0.1:40001/?file=a.txt&size=x", LinkError::Size},
        {"tovrel://127.0.0.1:40001/?file=a.txt", LinkError::Size},
        {"tovrel://127.0.0.1:40001/?size=3", LinkError::Path},
        {"tovrel://127.0.0.1:40001/x?nick=a", LinkError::Malformed},
        {tooLong.c_str(), LinkError::TooLong},
    };
    // One node serves all cases, and Setting.ini is read once so that the end of the test can show
    // that no refused link changed it.
    StartedNode node;
    const std::string settings = ReadBytes(node.dir / "Setting.ini");
    for (const BadLinkCase& c : cases) {
        SCOPED_TRACE(c.text);
        Messages messages;
        ui::LinkOpener opener(*node.actions, &node.window);
        opener.Open(QString::fromUtf8(c.text));
        EXPECT_EQ(opener.Dialog(), nullptr);
        // A refused link gives exactly one warning and no dialog.
        ASSERT_EQ(messages.said.size(), 1U);
        EXPECT_EQ(messages.said[0], ui::LinkErrorWords(c.error));
        EXPECT_EQ(messages.icons[0], QMessageBox::Warning);
        // Every refusal shares this opening, and LinkErrorWords supplies the part that follows.
        EXPECT_TRUE(messages.said[0].startsWith(QStringLiteral("リンクが正しくありません: ")));
        QApplication::processEvents();
        EXPECT_EQ(node.Registered(), 0U);
    }
    // Each part is named in words of its own.
    std::set<QString> words;
    for (const BadLinkCase& c : cases)
        words.insert(ui::LinkErrorWords(c.error));
    // The 14 cases use 8 distinct LinkError values (Scheme, Port, Host, Nickname, Size, Path,
    // Malformed, TooLong). A set of 8 texts proves that each value maps to words of its own.
    EXPECT_EQ(words.size(), 8U);
    // Byte-for-byte comparison: refusing links never rewrites the settings file.
    EXPECT_EQ(ReadBytes(node.dir / "Setting.ini"), settings);
}

// Registration takes the dialog's fields, not the link's. Here the nickname is edited to はち, and
// the row holds the code page 932 form of はち.
TEST(LinkOpen, OkRegistersTheNodeAsTheDialogShowsIt) {
    StartedNode node;
    Messages messages;
    ui::LinkOpener opener(*node.actions, &node.window);
    opener.Open(QStringLiteral("tovrel://127.0.0.1:40001/?nick=bee"));
    ASSERT_NE(opener.Dialog(), nullptr);
    // The user may correct the nickname before agreeing.
    opener.Dialog()->NicknameEdit()->setText(QStringLiteral("はち"));
    QTest::mouseClick(opener.Dialog()->OkButton(), Qt::LeftButton);
    ASSERT_EQ(node.Registered(), 1U);
    const NodeRow row = node.actions->Views().Nodes(NodeList::Registered)[0];
    EXPECT_EQ(row.host, "127.0.0.1");
    EXPECT_EQ(row.port, 40001);
    EXPECT_EQ(row.nickname, Cp932("はち"));
    EXPECT_TRUE(messages.said.empty());
    // The same node again is found, not added twice.
    opener.Open(QStringLiteral("tovrel://127.0.0.1:40001/?nick=bee"));
    QTest::mouseClick(opener.Dialog()->OkButton(), Qt::LeftButton);
    EXPECT_EQ(node.Registered(), 1U);
    // A host field edited into something no link could carry is refused.
    opener.Open(QStringLiteral("tovrel://127.0.0.1:40002/?nick=bee"));
    // Port 0 in the edited field is refused with the same words a link with port 0 gets.
    opener.Dialog()->HostEdit()->setText(QStringLiteral("127.0.0.1:0"));
    QTest::mouseClick(opener.Dialog()->OkButton(), Qt::LeftButton);
    EXPECT_EQ(node.Registered(), 1U);
    ASSERT_FALSE(messages.said.empty());
    EXPECT_EQ(messages.said.back(), ui::LinkErrorWords(LinkError::Port));
}

TEST(LinkOpen, AFileLinkAsksBeforeFetchingAndTellsWhatCameOfIt) {
    // With no listener at this port the file list never arrives, so the only message the flow
    // itself produces is the question.
    const int port = FreePort(); // nothing listens there: the list never comes
    const QString text =
        QStringLiteral("tovrel://127.0.0.1:%1/?nick=bee&file=a%20b.txt&size=1234").arg(port);
    StartedNode node;
    {
        // Cancel at the question: nothing registered.
        Messages messages(QMessageBox::Cancel);
        ui::LinkOpener opener(*node.actions, &node.window);
        opener.Open(text);
        QTest::mouseClick(opener.Dialog()->OkButton(), Qt::LeftButton);
        ASSERT_EQ(messages.said.size(), 1U);
        EXPECT_EQ(messages.icons[0], QMessageBox::Question);
        EXPECT_TRUE(messages.said[0].contains(QStringLiteral("a b.txt")));
        EXPECT_TRUE(messages.said[0].contains(QStringLiteral("bee")));
        EXPECT_TRUE(messages.said[0].contains(QStringLiteral("1,234")));
        QApplication::processEvents();
        EXPECT_EQ(node.Registered(), 0U);
    }
    // Built only after the inner Messages is gone, since that one's destructor cleared the
    // answerer.
    Messages messages(QMessageBox::Ok);
    ui::LinkOpener opener(*node.actions, &node.window);
    opener.Open(text);
    QTest::mouseClick(opener.Dialog()->OkButton(), Qt::LeftButton);
    ASSERT_EQ(messages.said.size(), 1U); // the question alone
    // Answering Ok to the question registers the node, as agreeing to fetch needs it.
    EXPECT_EQ(node.Registered(), 1U);

    // What the engine tells of file links reaches the user: a file the list
    // does not hold, and the resume question.
    LinkError error = LinkError::None;
    // The text is known to parse, so the optional is dereferenced directly. The parsed link is
    // what the engine would report back.
    const InvitationLink link = *InvitationLink::Parse(text.toStdString(), error);
    // Plays the engine's report directly. The words reach the user through the event loop, hence
    // the WaitUntil.
    node.actions->Links().onFileLinkDone(link, ActionOutcome(OutcomeCode::NotListed, link.path));
    ASSERT_TRUE(WaitUntil([&] { return messages.said.size() == 2; }));
    EXPECT_TRUE(messages.said[1].contains(QStringLiteral("a b.txt")));
    EXPECT_TRUE(
        messages.said[1].contains(QStringLiteral("このファイルはノードのリストにありません")));
    // Queues Cancel for the resume question so the default Ok is not used for it.
    messages.answers = {QMessageBox::Cancel};
    node.actions->Links().onFileLinkDone(link,
                                         ActionOutcome(OutcomeCode::ResumeChoiceNeeded, link.path));
    ASSERT_TRUE(WaitUntil([&] { return messages.said.size() == 3; }));
    EXPECT_TRUE(messages.said[2].contains(QStringLiteral("レジュームしますか?")));
    EXPECT_EQ(messages.icons[2], QMessageBox::Question);
    // A queued download needs no word.
    node.actions->Links().onFileLinkDone(link, ActionOutcome(OutcomeCode::Queued));
    // Two event rounds give any queued message the chance to appear before checking that Queued
    // added none.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(messages.said.size(), 3U);
}

// A second `tovrel LINK` on the same data folder hands the link over the
// local channel; the running window opens it, whatever bytes the text holds.
TEST(LinkOpen, ASecondStartHandsTheLinkToTheRunningWindow) {
    struct Case {
        QString text;
        bool good;
    };
    // Nicknames in UTF-8, a file name with an escaped percent sign, a raw newline (refused), a
    // stray space and percent (accepted) and 20000 characters, which are cut to the channel's
    // limit and then refused.
    const Case cases[] = {
        {QStringLiteral("tovrel://127.0.0.1:40001/?nick=%E3%81%AF%E3%81%A1"), true},
        {QStringLiteral("tovrel://127.0.0.1:40001/?nick=bee&file=%25%20x.txt&size=1"), true},
        {QStringLiteral("tovrel://127.0.0.1:40001/?nick=\nshow"), false},
        {QStringLiteral("tovrel://127.0.0.1:40001/?nick=a b%"), true},
        {QString(20000, u'x'), false},
    };
    StartedNode node;
    // Begin without a link on a folder that is not new: no assistant, so links open at once.
    FirstHour work(*node.actions, &node.window);
    work.Begin();
    ASSERT_EQ(work.Wizard(), nullptr);
    CFrontChannel channel;
    // The process id keeps the channel name apart from other test runs on the machine.
    const QString name = QStringLiteral("tovrel-test-%1").arg(QCoreApplication::applicationPid());
    std::vector<QString> received;
    ASSERT_TRUE(channel.Listen(name, [] {}));
    // Each link that arrives is recorded and then opened the way the running window would open it.
    channel.SetOnLink([&](const QString& link) {
        received.push_back(link);
        work.OpenLink(link);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(80).toStdString());
        Messages messages;
        received.clear();
        bool answered = false;
        // AskToOpen blocks until it is answered, so it runs on its own thread while this thread,
        // which owns the listening channel, waits in WaitUntil.
        std::thread second([&] { answered = CFrontChannel::AskToOpen(name, c.text, 10000); });
        const bool arrived = WaitUntil([&] { return !received.empty(); }, 10000);
        second.join();
        ASSERT_TRUE(arrived);
        EXPECT_TRUE(answered);
        ASSERT_EQ(received.size(), 1U);
        // A link shorter than kMaxLinkBytes arrives trimmed; a longer one arrives cut to exactly
        // kMaxLinkBytes characters of the all-'x' text.
        if (c.text.size() < CFrontChannel::kMaxLinkBytes)
            EXPECT_EQ(received[0], c.text.trimmed());
        else
            EXPECT_EQ(received[0].size(), CFrontChannel::kMaxLinkBytes);
        LinkError error = LinkError::None;
        // Parsing the sent text decides what the window should do. For a refused link `error`
        // gives the words the single warning must carry.
        const auto link = InvitationLink::Parse(c.text.toStdString(), error);
        ASSERT_EQ(link.has_value(), c.good);
        if (c.good) {
            ASSERT_NE(work.Links().Dialog(), nullptr);
            EXPECT_EQ(work.Links().Dialog()->NicknameEdit()->text(), ui::FromCp932(link->nickname));
            EXPECT_TRUE(messages.said.empty());
        } else {
            EXPECT_EQ(work.Links().Dialog(), nullptr);
            ASSERT_EQ(messages.said.size(), 1U);
            EXPECT_EQ(messages.said[0], ui::LinkErrorWords(error));
        }
        // Closes the dialog so that the next case starts without one and the check below sees
        // nothing registered.
        if (work.Links().Dialog())
            work.Links().Dialog()->reject();
        QApplication::processEvents();
        EXPECT_EQ(node.Registered(), 0U);
    }
    // The plain request still only shows the window.
    EXPECT_TRUE([&] {
        bool shown = false;
        std::thread second([&] { shown = CFrontChannel::AskToShow(name, 10000); });
        // The predicate is never true, so this simply keeps waiting for the full 300 ms while the
        // other thread's request is served.
        WaitUntil([&] { return false; }, 300);
        second.join();
        return shown;
    }());
}

// The program itself: `tovrel LINK` opens the link in its own window, and a
// second `tovrel --data-dir DIR LINK` hands it to the window holding DIR.
TEST(LinkOpen, TheProgramOpensTheLinkOfItsCommandLineOrHandsItOver) {
    TempFolder dir;
    // A free FILE_PORT lets the first program's node start without clashing with another listener.
    WriteBytes(dir / "Setting.ini",
               "[SET_SERVER]\r\nNICKNAME=me\r\nFILE_PORT=" + std::to_string(FreePort()) + "\r\n");
    Messages messages;
    // The link is set before InitInstance. The folder is not new, so the link opens at once in the
    // node dialog rather than waiting for an assistant.
    CTovrelWindowApp first;
    first.SetLinkToOpen(QStringLiteral("tovrel://127.0.0.1:40001/?nick=bee"));
    std::string message;
    ASSERT_EQ(first.InitInstance(dir.Path(), message), CTovrelWindowApp::Outcome::Run) << message;
    FirstHour* work = first.FirstHourWork();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->Wizard(), nullptr);
    ASSERT_NE(work->Links().Dialog(), nullptr);
    EXPECT_EQ(work->Links().Dialog()->HostEdit()->text(), QStringLiteral("127.0.0.1:40001"));
    work->Links().Dialog()->reject();
    // HostList.txt is snapshotted after the first link is rejected; it is compared after exit to
    // show that no handed-over link registered anything.
    const std::string hosts = ReadBytes(dir / "HostList.txt");

    struct Case {
        QString link;
        const char* hostField; // null: refused
    };
    // A file link carrying the nickname はち opens the dialog, and port 99999 is refused with the
    // Port words.
    const Case cases[] = {
        {QStringLiteral("tovrel://127.0.0.1:40002/?nick=%E3%81%AF%E3%81%A1&file=a.txt&size=3"),
         "127.0.0.1:40002"},
        {QStringLiteral("tovrel://127.0.0.1:99999/?nick=bee"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        messages.said.clear();
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the second program run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        // TOVREL_PATH names the built program. The second program is expected to hand the link to
        // the window already holding this data folder and then exit with code 0.
        second.start(TOVREL_PATH, {"--data-dir", QString::fromStdString(dir.Path()), c.link});
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        if (c.hostField) {
            ASSERT_NE(work->Links().Dialog(), nullptr);
            EXPECT_EQ(work->Links().Dialog()->HostEdit()->text(), QString::fromUtf8(c.hostField));
            EXPECT_EQ(work->Links().Dialog()->NicknameEdit()->text(), QStringLiteral("はち"));
            EXPECT_TRUE(messages.said.empty());
            work->Links().Dialog()->reject();
        } else {
            EXPECT_EQ(work->Links().Dialog(), nullptr);
            ASSERT_EQ(messages.said.size(), 1U);
            EXPECT_EQ(messages.said[0], ui::LinkErrorWords(LinkError::Port));
        }
        QApplication::processEvents();
        // Neither handed-over link may register a node in the first window.
        EXPECT_EQ(first.MainFrame()->Actions().Views().NodeCount(NodeList::Registered), 0U);
    }
    // Ends the first program before re-reading HostList.txt.
    first.ExitInstance();
    EXPECT_EQ(ReadBytes(dir / "HostList.txt"), hosts);
}

// --- This node's links on the clipboard -----------------------------------

struct ReachCase {
    LinkActions::Reach reach;
    // Whether copying with this reach must add a warning.
    bool warned;
};

// Only a link reachable from the Internet is copied without a warning.
const ReachCase kReaches[] = {
    {LinkActions::Reach::Internet, false},
    {LinkActions::Reach::LocalNetwork, true},
    {LinkActions::Reach::ThisMachine, true},
};

// Builds the node's own link from host, port and the code page 932 nickname. The copied text
// carries that nickname percent-encoded in UTF-8, the same encoding used in the second good link
// above.
TEST(LinkCopy, TheSettingsPortPageCopiesTheNodeLinkWithAWarningForANarrowReach) {
    for (const ReachCase& c : kReaches) {
        SCOPED_TRACE(static_cast<int>(c.reach));
        Messages messages;
        QApplication::clipboard()->clear();
        LinkActions::OwnLink own;
        own.link.host = "192.168.1.20";
        own.link.port = 40001;
        own.link.nickname = Cp932("たろう");
        own.reach = c.reach;
        CSettingsActions::Values values;
        CSettingDlg dialog(values);
        // The source captures `own` by reference and is asked when the button is pressed.
        dialog.SetOwnLinkSource([&] { return std::optional<LinkActions::OwnLink>(own); });
        dialog.open();
        ASSERT_NE(dialog.PortPage(), nullptr);
        CSettingDlgPort& page = *dialog.PortPage();
        EXPECT_FALSE(page.CopyLinkButton().isHidden());
        QTest::mouseClick(&page.CopyLinkButton(), Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(),
                  QStringLiteral("tovrel://192.168.1.20:40001/?nick=%E3%81%9F%E3%82%8D%E3%81%86"));
        // Whatever the reach, the link is copied first; a narrow reach then adds exactly one
        // warning.
        ASSERT_EQ(messages.said.size(), c.warned ? 1U : 0U);
        if (c.warned) {
            EXPECT_EQ(messages.said[0], ui::ReachWarning(c.reach));
            EXPECT_EQ(messages.icons[0], QMessageBox::Warning);
        }
        dialog.reject();
    }
    // No link (a port-0 node): said, nothing copied.
    Messages messages;
    // Preset text shows that a missing link leaves the clipboard untouched.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    CSettingsActions::Values values;
    CSettingDlg dialog(values);
    dialog.SetOwnLinkSource([] { return std::optional<LinkActions::OwnLink>(); });
    dialog.open();
    QTest::mouseClick(&dialog.PortPage()->CopyLinkButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    ASSERT_EQ(messages.said.size(), 1U);
    EXPECT_EQ(messages.said[0], ui::NoLinkText());
    dialog.reject();
    // Without a source (no node to ask) the button is not there.
    CSettingDlg plain(values);
    plain.open();
    EXPECT_TRUE(plain.PortPage()->CopyLinkButton().isHidden());
    plain.reject();
}

TEST(LinkCopy, TheTrayMenuAndThePortPaneCopyTheNodeLink) {
    TempFolder dir;
    WriteBytes(dir / "Setting.ini",
               "[SET_SERVER]\r\nNICKNAME=bee\r\nFILE_PORT=" + std::to_string(FreePort()) + "\r\n");
    CNode node(dir.Path());
    CNodeActions actions(node);
    CMainFrame frame(actions);
    frame.Start();
    Messages messages;
    // The expected text comes from the node itself, since its host and port depend on the machine
    // running the test.
    const auto own = frame.Actions().Links().NodeLink();
    ASSERT_TRUE(own.has_value());
    const QString expected = QString::fromStdString(own->link.Text());
    EXPECT_TRUE(expected.startsWith(QStringLiteral("tovrel://")));
    EXPECT_TRUE(expected.endsWith(QStringLiteral("/?nick=bee")));
    // In the icon's menu.
    QApplication::clipboard()->clear();
    QAction* entry = nullptr;
    // Finds the tray entry by its text; the last match wins.
    for (QAction* action : frame.TrayMenu().actions())
        if (action->text() == QStringLiteral("自分のリンクをコピー"))
            entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    // The machine decides the reach, so a warning is expected only when the reach is not Internet.
    EXPECT_EQ(messages.said.size(), own->reach == LinkActions::Reach::Internet ? 0U : 1U);
    // In the port pane's menu.
    QApplication::clipboard()->clear();
    QLabel* portPane = nullptr;
    // The port pane is the status-bar label showing PaneText(1) and carrying actions.
    for (QLabel* label : frame.statusBar()->findChildren<QLabel*>())
        if (label->text() == frame.PaneText(1) && !label->actions().isEmpty())
            portPane = label;
    ASSERT_NE(portPane, nullptr);
    EXPECT_EQ(portPane->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_TRUE(portPane->actions().contains(&frame.CopyLinkAction()));
    // The copy action is the label's first action; triggering it must copy the same text as the
    // tray entry.
    portPane->actions().constFirst()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST(LinkCopy, TheSharedFilesDialogCopiesAFileLink) {
    StartedNode node;
    TempFolder shared;
    WriteBytes(shared / "one.txt", "12345");
    WriteBytes(shared / "two.bin", std::string(300, 'x'));
    // Path() loses its last character here, as chopped(1) does in the tests below.
    node.actions->Shares().AddShareFolder(shared.Path().substr(0, shared.Path().size() - 1));
    const std::vector<SharedFileRow> files = node.actions->Views().SharedFiles();
    ASSERT_EQ(files.size(), 2U);
    Messages messages;
    ui::SharedFilesDialog dialog(*node.actions, &node.window);
    ASSERT_EQ(dialog.List().topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QApplication::clipboard()->clear();
        QTreeWidgetItem* item = dialog.List().topLevelItem(i);
        dialog.List().setCurrentItem(item);
        EXPECT_TRUE(dialog.List().actions().contains(&dialog.CopyLinkAction()));
        dialog.CopyLinkAction().trigger();
        const QString copied = QApplication::clipboard()->text();
        LinkError error = LinkError::None;
        const auto link = InvitationLink::Parse(copied.toStdString(), error);
        ASSERT_TRUE(link.has_value()) << copied.toStdString();
        ASSERT_TRUE(link->hasFile);
        // The link's path must end with the name shown in the row, and its size must match the
        // bytes written: 5 for "12345" and 300 for two.bin. The nickname "me" comes from
        // StartedNode's Setting.ini.
        EXPECT_EQ(ui::FromCp932(link->path).endsWith(item->text(0)), true) << copied.toStdString();
        EXPECT_EQ(link->size, item->text(0) == QStringLiteral("one.txt") ? 5 : 300);
        EXPECT_EQ(link->nickname, "me");
    }
    // The share page offers the dialog from its list's menu.
    CTabDlgShare page(*node.actions, &node.window);
    // The list's context menu is checked only after CreateModeless has built the page.
    page.CreateModeless(&node.window);
    ASSERT_NE(page.List().ContextMenu(), nullptr);
    bool offered = false;
    // Once the entry is found, `offered` stays true.
    for (QAction* action : page.List().ContextMenu()->actions())
        offered = offered || action->text() == QStringLiteral("共有ファイルとリンク...");
    EXPECT_TRUE(offered);
}

// --- The first-start assistant --------------------------------------------

TEST(FirstStart, TheAssistantShowsOnANewDataFolderOnly) {
    // The new folder (false) must show the assistant; the folder with a Setting.ini (true) must
    // not.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        StartedNode node(existing);
        EXPECT_EQ(node.actions->IsNewDataFolder(), !existing);
        FirstHour work(*node.actions, &node.window);
        Messages messages;
        // The link given to Begin opens at once without an assistant. With an assistant it is held
        // until the assistant ends, and then the dialog opens with the link's host.
        work.Begin(QStringLiteral("tovrel://127.0.0.1:40001/?nick=bee"));
        EXPECT_EQ(work.Wizard() != nullptr, !existing);
        // A link given at the start waits for the assistant to end.
        EXPECT_EQ(work.Links().Dialog() != nullptr, existing);
        if (work.Wizard()) {
            EXPECT_TRUE(work.Wizard()->isVisible());
            work.Wizard()->SkipButton().click();
            QApplication::processEvents();
            EXPECT_EQ(work.Wizard(), nullptr);
            ASSERT_NE(work.Links().Dialog(), nullptr);
            EXPECT_EQ(work.Links().Dialog()->HostEdit()->text(), QStringLiteral("127.0.0.1:40001"));
        }
        // Neither path registers a node before OK.
        EXPECT_EQ(node.Registered(), 0U);
    }
}

TEST(FirstStart, SkippingOrClosingLeavesTheNodesOwnChoicesAndTheAssistantDoesNotReturn) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "skipped");
        TempFolder dir;
        {
            CNode node(dir.Path());
            CNodeActions actions(node);
            ASSERT_TRUE(actions.Start().Succeeded());
            ASSERT_TRUE(actions.IsNewDataFolder());
            QWidget window;
            FirstHour work(actions, &window);
            Messages messages;
            work.Begin();
            ui::FirstStartWizard* wizard = work.Wizard();
            ASSERT_NE(wizard, nullptr);
            // Choices made on the way and then skipped are not applied.
            wizard->NicknameEdit().setText(QStringLiteral("bee"));
            wizard->next();
            wizard->ListenBox().setChecked(false);
            if (close)
                wizard->close();
            else
                QTest::mouseClick(&wizard->SkipButton(), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(work.Wizard(), nullptr);
            // The node's own defaults survive: a port above 1023, an empty nickname,
            // NewOutputFolder for output, port mapping on, listening on, no shared folders and no
            // language setting written.
            const CSettingsActions::Values values = actions.Settings().CurrentSettings();
            EXPECT_GT(values.port, 1023);
            EXPECT_EQ(values.nickname, "");
            EXPECT_EQ(values.folder, CNodeActions::NewOutputFolder(dir.Path()));
            EXPECT_TRUE(values.portMapping);
            EXPECT_TRUE(actions.Nodes().IsListening());
            EXPECT_TRUE(actions.Shares().SharedFolders().empty());
            EXPECT_EQ(ReadLanguageSetting(dir.Path()), "");
            EXPECT_TRUE(messages.said.empty());
            actions.Stop();
        }
        // The next start finds the folder in use: no assistant.
        CNode node(dir.Path());
        CNodeActions actions(node);
        ASSERT_TRUE(actions.Start().Succeeded());
        EXPECT_FALSE(actions.IsNewDataFolder());
        QWidget window;
        FirstHour work(actions, &window);
        work.Begin();
        EXPECT_EQ(work.Wizard(), nullptr);
        actions.Stop();
    }
}

TEST(FirstStart, FinishingAppliesTheChoices) {
    TempFolder dir;
    TempFolder shared;
    TempFolder output;
    WriteBytes(shared / "a.txt", "abc");
    const QString sharedPath = QString::fromStdString(shared.Path()).chopped(1);
    const QString outputPath = QString::fromStdString(output.Path()).chopped(1);
    CNode node(dir.Path());
    CNodeActions actions(node);
    ASSERT_TRUE(actions.Start().Succeeded());
    QWidget window;
    FirstHour work(actions, &window);
    Messages messages;
    work.Begin();
    ui::FirstStartWizard* wizard = work.Wizard();
    ASSERT_NE(wizard, nullptr);
    // The chooser answers in call order: OnAddFolder takes the shared folder first, then
    // OnBrowseOutput takes the output folder.
    wizard->SetBrowse(
        std::make_unique<AnsweringBrowse>(std::vector<QString>{sharedPath, outputPath}));
    // Picks the language other than the current one so that the written setting shows a real
    // change.
    const ui::Language other = ui::CurrentLanguage() == ui::Language::Japanese
                                   ? ui::Language::English
                                   : ui::Language::Japanese;

    wizard->NicknameEdit().setText(QStringLiteral("たろう"));
    wizard->next();
    // The pages come in the order nickname, share, output, network, language, and each next()
    // advances one page.
    ASSERT_EQ(wizard->currentId(), ui::FirstStartWizard::kSharePage);
    EXPECT_EQ(wizard->FolderList().count(), 0);
    wizard->OnAddFolder();
    ASSERT_EQ(wizard->FolderList().count(), 1);
    EXPECT_EQ(wizard->FolderList().item(0)->text(), sharedPath);
    wizard->next();
    ASSERT_EQ(wizard->currentId(), ui::FirstStartWizard::kOutputPage);
    // Before browsing, the output field offers the same default folder a skipped assistant keeps.
    EXPECT_EQ(wizard->OutputEdit().text(),
              ui::FromCp932(CNodeActions::NewOutputFolder(dir.Path())));
    wizard->OnBrowseOutput();
    EXPECT_EQ(wizard->OutputEdit().text(), outputPath);
    wizard->next();
    ASSERT_EQ(wizard->currentId(), ui::FirstStartWizard::kNetworkPage);
    EXPECT_TRUE(wizard->ListenBox().isChecked());
    EXPECT_TRUE(wizard->MappingBox().isChecked());
    wizard->ListenBox().setChecked(false);
    wizard->MappingBox().setChecked(false);
    wizard->next();
    ASSERT_EQ(wizard->currentId(), ui::FirstStartWizard::kLanguagePage);
    // Entries are found by language code, so the item is chosen by its data rather than its text.
    wizard->LanguageBox().setCurrentIndex(
        wizard->LanguageBox().findData(QString::fromStdString(ui::LanguageCode(other))));
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(work.Wizard(), nullptr);
    EXPECT_TRUE(messages.said.empty());

    const CSettingsActions::Values values = actions.Settings().CurrentSettings();
    EXPECT_EQ(values.nickname, Cp932("たろう"));
    EXPECT_EQ(values.folder, outputPath.toStdString());
    EXPECT_FALSE(values.portMapping);
    EXPECT_GT(values.port, 1023);
    // Clearing the listen box on the network page stops the node from listening once Finish
    // applies it.
    EXPECT_FALSE(actions.Nodes().IsListening());
    EXPECT_EQ(actions.Shares().SharedFolders(), std::vector<std::string>{sharedPath.toStdString()});
    // The shared folder holds the single file a.txt; the count is waited for since files are
    // listed after the folder is added.
    EXPECT_TRUE(WaitUntil([&] { return actions.Views().SharedFileCount() == 1; }));
    EXPECT_EQ(ReadLanguageSetting(dir.Path()), ui::LanguageCode(other));
    actions.Stop();
}

TEST(FirstStart, ANicknameTheNodesCannotCarryKeepsTheAssistantOnItsPage) {
    // A new data folder (no Setting.ini), as the assistant is meant for.
    StartedNode node(false);
    Messages messages;
    ui::FirstStartWizard wizard(*node.actions, &node.window);
    wizard.open();
    wizard.NicknameEdit().setText(QStringLiteral("😀"));
    wizard.next();
    // The refused nickname keeps the assistant on the nickname page and tells the user exactly
    // once.
    EXPECT_EQ(wizard.currentId(), ui::FirstStartWizard::kNicknamePage);
    ASSERT_EQ(messages.said.size(), 1U);
    // An empty nickname is accepted, so the assistant moves on to the share page.
    wizard.NicknameEdit().setText(QString());
    wizard.next();
    EXPECT_EQ(wizard.currentId(), ui::FirstStartWizard::kSharePage);
    wizard.reject();
}

} // namespace
