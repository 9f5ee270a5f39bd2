// The headless node's parts in one process: the outcome events and texts,
// numbers typed at the command line, and the change reporter and its row ids.
#include "app/CRowTracker.h"
#include "console/CChangeReporter.h"
#include "console/CConsoleOutput.h"
#include "console/CHeadlessCommands.h"
#include "console/CHeadlessPrinter.h"
#include "console/ConsoleWords.h"
#include "net/CBaseSockOpe.h"
#include "net/CSendDownFileSock.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/WallClock.h"
#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"
#include "support/ShareScanGate.h"
#include "support/TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

namespace {

// What a CConsoleOutput prints, caught in memory.
class Captured {
public:
    // open_memstream keeps the two pointers it is given and updates them as the stream grows, so
    // m_data and m_size must already hold nullptr and 0 here; they do because they are declared
    // before m_file and members are initialised in declaration order.
    Captured() : m_file(open_memstream(&m_data, &m_size)) {}
    // fclose comes first because it flushes the last bytes and finishes the buffer; only then does
    // the buffer belong to this object and get freed.
    ~Captured() {
        std::fclose(m_file);
        std::free(m_data);
    }
    // A copy would close the same stream and free the same buffer a second time.
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::FILE* File() { return m_file; }
    // Every line printed so far, as JSON objects.
    std::vector<QJsonObject> Events() {
        // The memstream updates m_data and m_size only on fflush or fclose, so without this the
        // latest lines would not be seen.
        std::fflush(m_file);
        std::vector<QJsonObject> events;
        // Every call reads the whole buffer again from the start, so each call returns all events
        // printed so far, not just the new ones.
        const QByteArray all(m_data, static_cast<qsizetype>(m_size));
        for (const QByteArray& line : all.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonDocument doc = QJsonDocument::fromJson(line);
            // A line that is not a JSON object fails the test but still adds an empty object, so
            // the count stays one entry per printed line.
            EXPECT_TRUE(doc.isObject()) << line.toStdString();
            events.push_back(doc.object());
        }
        return events;
    }
    // Raw bytes, for the output without --json, which is not JSON.
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_data, m_size);
    }

private:
    // Declared before m_file so they are set before open_memstream runs in the constructor.
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

} // namespace

// Each outcome is checked three ways: OutcomeText gives the code-page text, the JSON printer gives
// one event with the code's name and the UTF-8 text, and the plain printer gives one "message"
// line.
TEST(Outcomes, EachHasItsJsonEventAndTheTextOfThePages) {
    // An outcome is a code, optionally with an argument (a file name, an address, a port) and an
    // errno.
    struct Case {
        ActionOutcome outcome;
        const char* event;
        const char* text;  // UTF-8
        const char* plain; // the line without --json
    };
    // The file name is passed in the node's code page, while the JSON text is expected back in
    // UTF-8.
    const std::string song = platform::Cp932("曲.mp3");
    const Case cases[] = {
        {{OutcomeCode::ResumeChoiceNeeded, song},
         "resume-choice-needed",
         "曲.mp3\nレジュームしますか?",
         "message text=\"曲.mp3 レジュームしますか?\""},
        {{OutcomeCode::NodePortZero},
         "node-port-zero",
         "Port0なので追加できません",
         "message text=Port0なので追加できません"},
        {{OutcomeCode::ConnectedPortZero, "10.0.0.9"},
         "connected-port-zero",
         "10.0.0.9\nポート0なので追加できません",
         "message text=\"10.0.0.9 ポート0なので追加できません\""},
        {{OutcomeCode::PeerPortZero},
         "peer-port-zero",
         "ポート0です。アップ依頼モードを利用してください",
         "message text=ポート0です。アップ依頼モードを利用してください"},
        {{OutcomeCode::NoControlConnection},
         "no-control-connection",
         "制御モードで接続されていません",
         "message text=制御モードで接続されていません"},
        {{OutcomeCode::BadFileName},
         "bad-file-name",
         "不正なファイル名なのでダウンロードできません",
         "message text=不正なファイル名なのでダウンロードできません"},
        {{OutcomeCode::ListenFailed},
         "listen-failed",
         "サーバファイル待ち失敗",
         "message text=サーバファイル待ち失敗"},
        // The reason follows the message: a port only an administrator may
        // take, a port in use, or the system's own words.
        {{OutcomeCode::ListenFailed, "100", EACCES},
         "listen-failed",
         "サーバファイル待ち失敗\n1024未満のポートは管理者の権限がないと使えません: "
         "設定 > サーバ > ポート番号 で1023より大きいポートを選んでください",
         "message text=\"サーバファイル待ち失敗 1024未満のポートは管理者の権限がないと使えません: "
         "設定 > サーバ > ポート番号 で1023より大きいポートを選んでください\""},
        {{OutcomeCode::ListenFailed, "16030", EADDRINUSE},
         "listen-failed",
         "サーバファイル待ち失敗\nポート16030は他のプログラムが使っています",
         "message text=\"サーバファイル待ち失敗 ポート16030は他のプログラムが使っています\""},
        {{OutcomeCode::ListenFailed, "16030", EADDRNOTAVAIL},
         "listen-failed",
         "サーバファイル待ち失敗\nCannot assign requested address",
         "message text=\"サーバファイル待ち失敗 Cannot assign requested address\""},
        {{OutcomeCode::RestartNeeded},
         "restart-needed",
         "ポート番号が変更されたので、再起動が必要です",
         "message text=ポート番号が変更されたので、再起動が必要です"},
        {{OutcomeCode::NoSuchEntry}, "no-such-entry", "", "no-such-entry"},
        {{OutcomeCode::ControlCharacter},
         "control-character",
         "制御文字は使えません",
         "message text=制御文字は使えません"},
    };
    for (const Case& c : cases) {
        // OutcomeText returns code-page text, so the UTF-8 expectation is converted before
        // comparing.
        EXPECT_EQ(console::OutcomeText(c.outcome), platform::Cp932(c.text)) << c.event;
        Captured json;
        CConsoleOutput jsonOut(true, json.File());
        CHeadlessPrinter jsonPrint(jsonOut);
        // Outcome returns false for every case in this table and true for Done and Queued below.
        EXPECT_FALSE(jsonPrint.Outcome(c.outcome)) << c.event;
        auto events = json.Events();
        ASSERT_EQ(events.size(), 1u) << c.event;
        EXPECT_EQ(events[0]["event"].toString().toStdString(), c.event);
        // The text field holds UTF-8, newline included, so it matches c.text without conversion.
        EXPECT_EQ(events[0]["text"].toString().toStdString(), c.text) << c.event;

        Captured plain;
        CConsoleOutput plainOut(false, plain.File());
        CHeadlessPrinter plainPrint(plainOut);
        EXPECT_FALSE(plainPrint.Outcome(c.outcome));
        // In this table the newline becomes a space and a text with a space is quoted; an empty
        // text, as for NoSuchEntry, leaves just the event name.
        EXPECT_EQ(plain.Text(), std::string(c.plain) + "\n");
    }
    // Done and Queued print nothing: the command prints its own event.
    for (OutcomeCode code : {OutcomeCode::Done, OutcomeCode::Queued}) {
        // A fresh capture for each code, so an event from one code cannot be counted for the
        // other.
        Captured out;
        CConsoleOutput console(true, out.File());
        CHeadlessPrinter print(console);
        // True here, with no event, while the error outcomes above return false and print one.
        EXPECT_TRUE(print.Outcome(code));
        EXPECT_TRUE(out.Events().empty());
        EXPECT_EQ(console::OutcomeText(code), "");
    }
}

// ReadNumber returns the value only if the whole string is a plain decimal within [min, max];
// otherwise it returns nullopt and writes the reason into error.
TEST(CommandNumbers, WholeNumbersInRangeAndClearErrorsOtherwise) {
    struct Case {
        const char* typed;
        std::int64_t min;
        std::int64_t max;
        std::optional<std::int64_t> value;
        const char* error;
    };
    // The largest int64, so the twenty-digit case can only fail by overflowing the type itself.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"0", 0, 65535, 0, ""},
        {"65535", 0, 65535, 65535, ""},
        {"65536", 0, 65535, std::nullopt, "out of range (0 to 65535): 65536"},
        {"-1", 0, 65535, std::nullopt, "out of range (0 to 65535): -1"},
        {"99999999999999999999", 0, big, std::nullopt,
         "out of range (0 to 9223372036854775807): 99999999999999999999"},
        {"12abc", 0, 100, std::nullopt, "not a whole number: 12abc"},
        {"abc", 0, 100, std::nullopt, "not a whole number: abc"},
        {"+5", 0, 100, std::nullopt, "not a whole number: +5"},
        {"1.5", 0, 100, std::nullopt, "not a whole number: 1.5"},
        {"", 0, 100, std::nullopt, "not a whole number: (none given)"},
    };
    // Error starts empty for each case, so a success must leave it empty.
    for (const Case& c : cases) {
        std::string error;
        // The table shows the split: "+5", "1.5", "12abc" and "" are not whole numbers, while "-1"
        // and a number too big for int64 are out of range.
        EXPECT_EQ(CHeadlessCommands::ReadNumber(c.typed, c.min, c.max, error), c.value) << c.typed;
        EXPECT_EQ(error, c.error) << c.typed;
    }
}

// Each command carries a bad number; each must print one error event and change nothing in the
// node.
TEST(CommandNumbers, JunkAndOverflowAreRefusedBeforeAnythingChanges) {
    TestNode node;
    CNodeActions actions(*node);
    Captured out;
    CConsoleOutput console(true, out.File());
    CHeadlessPrinter print(console);
    CHeadlessCommands commands(actions, print);
    // 70000 is past 65535, the port's upper bound, even though a nickname follows.
    commands.Execute("add-node 127.0.0.1 70000 far");
    commands.Execute("add-node 127.0.0.1 12x");
    // upload-speed is bounded by 2147483647, the int32 maximum, so 99999999999 is out of range
    // even though it fits in int64.
    commands.Execute("set upload-speed 99999999999");
    // 18446744073709551616 is one past the uint64 maximum and beyond int64 as well.
    commands.Execute("delete-node 18446744073709551616");
    commands.Execute("unshare 0 x");
    auto events = out.Events();
    // One event per command: none succeeded, and none printed more than its error.
    ASSERT_EQ(events.size(), 5u);
    // Where the command names the argument, the error is prefixed with it ("port:",
    // "upload-speed:").
    EXPECT_EQ(events[0]["text"].toString().toStdString(), "port: out of range (0 to 65535): 70000");
    EXPECT_EQ(events[1]["text"].toString().toStdString(), "port: not a whole number: 12x");
    EXPECT_EQ(events[2]["text"].toString().toStdString(),
              "upload-speed: out of range (0 to 2147483647): 99999999999");
    EXPECT_EQ(events[3]["text"].toString().toStdString(),
              "out of range (0 to 9223372036854775807): 18446744073709551616");
    EXPECT_EQ(events[4]["text"].toString().toStdString(), "not a whole number: x");
    for (const QJsonObject& e : events)
        EXPECT_EQ(e["event"].toString(), "error");
    // The refused add-node lines added nothing to theCtrlDownList.
    EXPECT_EQ(node->theCtrlDownList.GetSize(), 0u);
    // 5000000 is the upload speed a fresh TestNode starts with, so the refused set left it as it
    // was.
    EXPECT_EQ(actions.Settings().CurrentSettings().uploadSpeed, 5000000);
}

// A node's address in one word or two; an IPv6 address is kept without
// brackets (HostList.txt) and shown in them.
TEST(NodeAddresses, AddNodeTakesHostAndPortInEveryForm) {
    // Each case is one add-node line with its expected row in the nodes table and its line in
    // HostList.txt.
    struct Case {
        const char* command;
        const char* shown; // the "node" field of the nodes table
        const char* saved; // its line in HostList.txt
    };
    // The forms are host and port as two words, host:port, bracketed IPv6 with port, bare IPv6
    // followed by a port, and bracketed IPv6 with a separate port and no nickname.
    const Case cases[] = {
        {"add-node 10.0.0.5 2345 plain", "plain ( 10.0.0.5:2345 )",
         "\"10.0.0.5\",\"2345\",\"plain\""},
        {"add-node 10.0.0.6:2346 joined", "joined ( 10.0.0.6:2346 )",
         "\"10.0.0.6\",\"2346\",\"joined\""},
        {"add-node [2001:db8::7]:16030 six", "six ( [2001:db8::7]:16030 )",
         "\"2001:db8::7\",\"16030\",\"six\""},
        {"add-node 2001:db8::8 16031 bare", "bare ( [2001:db8::8]:16031 )",
         "\"2001:db8::8\",\"16031\",\"bare\""},
        {"add-node [2001:db8::9] 16032", " ( [2001:db8::9]:16032 )",
         "\"2001:db8::9\",\"16032\",\"\""},
    };
    TestNode node;
    CNodeActions actions(*node);
    Captured out;
    CConsoleOutput console(true, out.File());
    CHeadlessPrinter print(console);
    CHeadlessCommands commands(actions, print);
    std::string saved;
    for (const Case& c : cases) {
        commands.Execute(c.command);
        // HostList.txt is expected to hold one CRLF-ended line of three quoted fields per node, in
        // the order added; a missing nickname is an empty field.
        saved += std::string(c.saved) + "\r\n";
    }
    // A port after the brackets that is not a number is refused as a port; brackets with no port
    // at all get the usage line.
    commands.Execute("add-node [2001:db8::7]:port refused");
    commands.Execute("add-node [2001:db8::7]");
    commands.Execute("nodes");
    const auto events = out.Events();
    const std::size_t n = std::size(cases);
    // n node-added events, the two errors, then the nodes command's n rows and one more event.
    ASSERT_EQ(events.size(), n + 2 + n + 1);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(events[i]["event"].toString(), "node-added") << cases[i].command;
    EXPECT_EQ(events[n]["text"].toString().toStdString(), "port: not a whole number: port");
    EXPECT_EQ(events[n + 1]["text"].toString().toStdString(),
              "usage: add-node HOST PORT [NICKNAME]");
    // The rows follow the errors in the order the nodes were added; an IPv6 host is shown in
    // brackets.
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(events[n + 2 + i]["node"].toString().toStdString(), cases[i].shown);
    // The two refused lines wrote nothing to the file.
    EXPECT_EQ(ReadBytes(node.Dir() / "HostList.txt"), saved);
}

// The reporter must tell rows apart by their id, not their memory address, or a new socket at a
// freed one's address would read as the old row.
TEST(ChangeReporter, AnObjectFreedAndANewOneAtTheSameAddressAreTwoRows) {
    TestNode node;
    Captured out;
    CConsoleOutput console(true, out.File());
    CNodeActions actions(*node);
    CChangeReporter reporter(actions.Views(), console);
    CSendSockList& list = node->theFileSendList;

    // One upload socket, so the first Report sees one new row.
    list.Add(new CBaseSockOpe(nullptr, new CSendDownFileSock(*node)));
    // The address is kept only to say in a failure message whether the new socket reused it.
    const void* firstAddress = list.GetAt(0)->GetDataSock();
    const std::uint64_t firstId = list.GetAt(0)->GetDataSock()->GetId();
    // First look: upload-added for firstId.
    reporter.Report();
    // Between two looks the row goes and a new one comes, most likely in the
    // memory the first one had.
    list.RemoveAt(0);
    list.Add(new CBaseSockOpe(nullptr, new CSendDownFileSock(*node)));
    const std::uint64_t secondId = list.GetAt(0)->GetDataSock()->GetId();
    const bool sameAddress = list.GetAt(0)->GetDataSock() == firstAddress;
    // Second look: the new id is added and the old id is gone, the added event printed first.
    reporter.Report();
    // A look with nothing changed prints nothing, so the total stays at three.
    reporter.Report(); // nothing changed since

    EXPECT_NE(firstId, secondId);
    auto events = out.Events();
    ASSERT_EQ(events.size(), 3u) << out.Text();
    EXPECT_EQ(events[0]["event"].toString(), "upload-added");
    EXPECT_EQ(events[0]["id"].toInteger(), static_cast<qint64>(firstId));
    EXPECT_EQ(events[1]["event"].toString(), "upload-added")
        << "the new row is new" << (sameAddress ? " (at the same address)" : "");
    EXPECT_EQ(events[1]["id"].toInteger(), static_cast<qint64>(secondId));
    EXPECT_EQ(events[2]["event"].toString(), "upload-gone");
    EXPECT_EQ(events[2]["id"].toInteger(), static_cast<qint64>(firstId));
}

// See(id, state, error) returns nothing when the row is unchanged, otherwise what changed; Sweep
// ends a look and returns, then forgets, the ids not seen in it.
TEST(RowTracker, NewChangedUnchangedAndGone) {
    CRowTracker rows;
    auto first = rows.See(7, 3, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isNew);
    // Empty because 7 was seen in this look.
    EXPECT_TRUE(rows.Sweep().empty());
    EXPECT_FALSE(rows.See(7, 3, 0)) << "unchanged";
    EXPECT_TRUE(rows.Sweep().empty());
    // Only the error moved, 0 to 1013, so the change reports the old state 3 and old error 0 and
    // is not new.
    auto failed = rows.See(7, 3, 1013);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->isNew);
    EXPECT_EQ(failed->stateBefore, 3);
    EXPECT_EQ(failed->errorBefore, 0);
    ASSERT_TRUE(rows.See(8, 1, 0));
    // Both 7 and 8 were seen in this look, so nothing has gone.
    EXPECT_TRUE(rows.Sweep().empty());
    EXPECT_FALSE(rows.See(8, 1, 0));
    // Only 8 was seen in this look, so 7 goes.
    EXPECT_EQ(rows.Sweep(), std::vector<std::uint64_t>{7}) << "7 was not seen in this look";
    // Nothing was seen since the last Sweep, so 8 goes too.
    EXPECT_EQ(rows.Sweep(), std::vector<std::uint64_t>{8});
    EXPECT_TRUE(rows.See(7, 3, 1013)->isNew) << "a row that went is forgotten";
}

// A line with a control character is refused whole (a NUL once kept the rest
// of the line in a nickname and in HostList.txt); a tab still separates words.
TEST(CommandLines, ControlCharactersAreRefusedAndNothingIsStored) {
    // A fresh node with no registered nodes and no search keywords, so anything stored below would
    // show.
    TestNode node;
    CNodeActions actions(*node);
    Captured out;
    CConsoleOutput console(true, out.File());
    CHeadlessPrinter print(console);
    CHeadlessCommands commands(actions, print);
    // The length 33 keeps the NUL and "rest" in the string: 28 characters up to "nick", the NUL,
    // then four more; without it the string would end at the NUL. The other lines hold CR, BEL,
    // DEL (0x7f) and ESC.
    const std::string lines[] = {std::string("add-node 127.0.0.1 6000 nick\0rest", 33),
                                 "add-node 127.0.0.1 6000 a\rb", "set nickname bell\a",
                                 "add-node 127.0.0.1 6000 del\x7f", "search \x1b[31mred"};
    for (const std::string& line : lines)
        commands.Execute(line);
    // Tabs separate words like spaces, so this line is accepted.
    commands.Execute("add-node\t127.0.0.1\t6000\ttabbed");
    auto events = out.Events();
    // One event per line: an error for each refused line and node-added for the tabbed one.
    ASSERT_EQ(events.size(), std::size(lines) + 1);
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        EXPECT_EQ(events[i]["event"].toString(), "error") << i;
        EXPECT_NE(events[i]["text"].toString().indexOf("control character"), -1) << i;
    }
    EXPECT_EQ(events.back()["event"].toString(), "node-added");
    // Only the tabbed line registered a node.
    EXPECT_EQ(actions.Views().Nodes(NodeList::Registered).size(), 1u);
    // The search line with ESC stored no keywords.
    EXPECT_TRUE(actions.Search().Keywords().empty());
}

// Where the input can be held, the commands that scan the shared folders scan
// them on a worker: the node goes on meanwhile, the lines typed after wait,
// and the shares are shown once the new list is in place.
TEST(ShareCommands, ScanOnAWorkerWithTheInputHeld) {
    TestNode node;
    CNodeActions actions(*node);
    Captured out;
    CConsoleOutput console(true, out.File());
    CHeadlessPrinter print(console);
    CHeadlessCommands commands(actions, print);
    std::vector<bool> holds;
    // holdInput is called with true as a scan starts and false once it is done, so each scan adds
    // two entries.
    commands.holdInput = [&](bool held) { holds.push_back(held); };
    TempFolder files;
    MakeDirs(files / "one");
    MakeDirs(files / "two");
    WriteBytes(files / "one/a.txt", "a");
    WriteBytes(files / "two/b.txt", "bb");

    ShareScanGate gate; // let go, and removed, whatever happens below

    commands.Execute("share " + (files / "one"));
    // The worker has reached the gate and is held there, so the scan is still running.
    ASSERT_TRUE(gate.WaitEntered());
    EXPECT_EQ(holds, std::vector<bool>{true});
    int ticks = 0;
    // A 1 ms timer whose ticks can only arrive while the event loop runs during the held scan.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; })) << "the event loop goes on during the scan";
    // Nothing is printed while the scan is held.
    EXPECT_TRUE(out.Events().empty()) << "the shares are shown once the scan is done";
    gate.LetGo();
    // The release of the input comes once the scan is done.
    ASSERT_TRUE(WaitUntil([&] { return holds.size() == 2; }));
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    auto events = out.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["event"].toString(), "share");
    // One file, a.txt, found in the folder "one".
    EXPECT_EQ(events[0]["files"].toInt(), 1);
    // Row 0 of the list is a header, so a single file makes two rows.
    EXPECT_EQ(node->theSharedFileList.size(), 2u) << "the header row and a.txt";

    // Two shared, the first let go: the second stays, and is scanned alone.
    commands.Execute("share " + (files / "two"));
    // Sharing "two" is a second scan: another true, false pair.
    ASSERT_TRUE(WaitUntil([&] { return holds.size() == 4; }));
    // Index 0 is the first folder shared, "one"; letting it go is also a held scan, a third pair.
    commands.Execute("unshare 0");
    ASSERT_TRUE(WaitUntil([&] { return holds.size() == 6; }));
    EXPECT_EQ(actions.Shares().SharedFolders(), std::vector<std::string>{files / "two"});
    ASSERT_EQ(node->theSharedFileList.size(), 2u);
    // Row 1, column 0 holds the file name; only "two"'s file is left.
    EXPECT_EQ(node->theSharedFileList[1][0], "b.txt");
}

// The alternative caps and their window are set with `set`, shown by
// `settings`, and `status` tells which pair holds, by its code and in words.
TEST(CapScheduleCommands, SetShowsTheScheduleAndStatusTellsWhichPairHolds) {
    platform::ManualClock clock;
    // The wall clock takes a weekday and minutes from midnight; 5 is Friday here, so 23 * 60 is
    // 23:00.
    platform::ManualWallClock wall({5, 23 * 60}); // Friday 23:00
    TestNode node;
    CNodeActions actions(*node);
    node->Hub().Start();
    Captured out;
    CConsoleOutput console(true, out.File());
    CHeadlessPrinter print(console);
    CHeadlessCommands commands(actions, print);

    // Returns the last event of that name printed so far, or an empty object if there is none.
    const auto lastOf = [&](const char* event) {
        QJsonObject found;
        for (const QJsonObject& e : out.Events()) {
            if (e["event"].toString() == QLatin1String(event))
                found = e;
        }
        return found;
    };
    commands.Execute("status");
    // No schedule is set yet, so the usual pair holds.
    EXPECT_EQ(lastOf("status")["cap-pair"].toString(), "usual");
    EXPECT_EQ(lastOf("status")["caps"].toString().toStdString(), "通常の上限");
    // The schedule is not on yet; a missing field also reads as an empty string.
    EXPECT_EQ(lastOf("settings")["cap-schedule"].toString(), "");

    for (const char* line : {"set alt-download-cap 30000", "set cap-days fri,sat",
                             "set cap-from 22:00", "set cap-to 06:00", "set cap-schedule on"})
        commands.Execute(line);
    // Each accepted set prints a settings event; the last one holds every change.
    const QJsonObject settings = lastOf("settings");
    EXPECT_EQ(settings["cap-schedule"].toString(), "on");
    EXPECT_EQ(settings["cap-days"].toString(), "fri,sat");
    EXPECT_EQ(settings["cap-from"].toString(), "22:00");
    EXPECT_EQ(settings["cap-to"].toString(), "06:00");
    EXPECT_EQ(settings["alt-download-cap"].toInt(), 30000);
    // Friday 23:00 falls inside fri, 22:00 to 06:00, so the alternative pair holds.
    commands.Execute("status");
    EXPECT_EQ(lastOf("status")["cap-pair"].toString(), "alternative");
    EXPECT_EQ(lastOf("status")["caps"].toString().toStdString(), "代替の上限");
    // The alternative download cap of 30000 is shown as 30K.
    EXPECT_EQ(lastOf("status")["download"].toString(), "DL:   0 /   0K (cap 30K)");

    // Words that are not days or times are refused and change nothing.
    for (const char* line : {"set cap-days fri,someday", "set cap-from 25:00", "set cap-to 7"})
        commands.Execute(line);
    const std::vector<QJsonObject> events = out.Events();
    // The three refused lines each printed an error, so the last three events are errors.
    ASSERT_GE(events.size(), 3u);
    for (std::size_t i = events.size() - 3; i < events.size(); ++i)
        EXPECT_EQ(events[i]["event"].toString(), "error");
    // Still Friday (bit 5) and Saturday (bit 6), 96, as set before the refused lines.
    EXPECT_EQ(actions.Settings().CurrentSettings().capSchedule.days, (1 << 5) | (1 << 6));
    // 22:00 as minutes from midnight, 1320; "25:00" changed nothing.
    EXPECT_EQ(actions.Settings().CurrentSettings().capSchedule.from, 22 * 60);

    // Saturday noon is outside the window: the usual pair holds again at the
    // next once-a-second pass.
    wall.Set({6, 12 * 60});
    // The pair is chosen by the once-a-second pass, so the manual clock must move a second before
    // status shows the change.
    clock.Advance(1000);
    commands.Execute("status");
    EXPECT_EQ(lastOf("status")["cap-pair"].toString(), "usual");
}

// Each line is checked by the first event it prints; an empty event means it prints nothing.
TEST(CommandLines, WishesAreAddedListedAndForgotten) {
    TestNode node;
    CNodeActions actions(*node);
    Captured out;
    CConsoleOutput console(true, out.File());
    CHeadlessPrinter print(console);
    CHeadlessCommands commands(actions, print);
    struct Case {
        const char* line;
        const char* event; // the first line it prints
    };
    // After "wish movie" there are two wishes, so index 5 is refused and index 1, counted from 0,
    // removes "movie".
    const Case cases[] = {
        {"wish Song -Live --auto", "wish"},
        {"wish movie", "wish"},
        {"wish x", "no-wish-words"},
        {"wish --auto", "no-wish-words"},
        {"unwish 5", "error"},
        {"unwish 1", ""},
        {"set wish-refresh-minutes 5", "error"},
        {"set wish-refresh-minutes 20", "settings"},
    };
    for (const Case& c : cases) {
        const std::size_t before = out.Events().size();
        commands.Execute(c.line);
        const auto events = out.Events();
        // An empty expected event means the line must add no event at all.
        if (*c.event == '\0') {
            EXPECT_EQ(events.size(), before) << c.line;
            continue;
        }
        ASSERT_GT(events.size(), before) << c.line;
        // Only the first new event is checked; a line may print more after it.
        EXPECT_EQ(events[before]["event"].toString().toStdString(), c.event) << c.line;
    }
    ASSERT_EQ(actions.Wishes().Wishes().size(), 1u);
    // The keyword is kept in lower case, and --auto is not part of it but sets autoDownload.
    EXPECT_EQ(actions.Wishes().Wishes()[0].keyword, "song -live");
    EXPECT_TRUE(actions.Wishes().Wishes()[0].autoDownload);
    EXPECT_EQ(actions.Wishes().RefreshMinutes(), 20);
    const std::size_t before = out.Events().size();
    commands.Execute("wishes");
    const auto events = out.Events();
    // Three events: the one wish, the refresh interval, and the wish-match table.
    ASSERT_EQ(events.size(), before + 3);
    EXPECT_EQ(events[before]["keyword"].toString(), "song -live");
    EXPECT_EQ(events[before]["auto"].toInt(), 1);
    EXPECT_EQ(events[before + 1]["refresh-minutes"].toInt(), 20);
    EXPECT_EQ(events[before + 2]["table"].toString(), "wish-match");
}

// Each state that keeps the folders from being watched gets an event naming the kernel setting to
// raise, with the rescan interval; watching and off print nothing.
TEST(ShareWatchWords, TheLimitIsToldWithTheSettingToRaise) {
    struct Case {
        ShareWatchState state;
        const char* event; // nothing for a state that needs no word
        const char* setting;
    };
    const Case cases[] = {
        {ShareWatchState::LimitReached, "watch-limit", "fs.inotify.max_user_watches"},
        {ShareWatchState::Unavailable, "watch-unavailable", "fs.inotify.max_user_instances"},
        {ShareWatchState::Watching, nullptr, nullptr},
        {ShareWatchState::Off, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Captured out;
        CConsoleOutput console(true, out.File());
        CHeadlessPrinter print(console);
        // 7 is the rescan interval in minutes; it must appear in both the rescan-minutes field and
        // the message.
        print.ShareWatchStatus(c.state, 7);
        const auto events = out.Events();
        if (!c.event) {
            // Cast because the enum class cannot be streamed into the failure message.
            EXPECT_TRUE(events.empty()) << static_cast<int>(c.state);
            EXPECT_EQ(console::ShareWatchText(c.state, 7), "");
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.event;
        EXPECT_EQ(events[0]["event"].toString().toStdString(), c.event);
        EXPECT_EQ(events[0]["setting"].toString().toStdString(), c.setting);
        EXPECT_EQ(events[0]["rescan-minutes"].toInt(), 7);
        const std::string message = events[0]["message"].toString().toStdString();
        // The message names the same setting as the setting field.
        EXPECT_NE(message.find(c.setting), std::string::npos) << c.event;
        EXPECT_NE(message.find("7分ごと"), std::string::npos) << c.event;
    }
}
