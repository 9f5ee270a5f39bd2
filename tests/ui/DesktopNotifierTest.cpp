// Desktop notifications against a stand-in notification service on a
// private session bus of the test's own (a dbus-daemon started for it): what
// the program asks the service to show, the "open folder" action, grouping,
// and no service at all; then what the window tells of its node's downloads
// and lists, with the setting on and off.
#include "manage/CNode.h"
#include "net/CBaseReceiveSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "pages/CTabBaseDialog.h"
#include "support/ActionPeer.h"
#include "support/EventLoopWait.h"
#include "support/TransferDriver.h"
#include "ui/CBaseFormView.h"
#include "ui/CDesktopNotifier.h"
#include "window/CMainFrame.h"
#include "window/CTovrelViewClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A private bus: a dbus-daemon of the test's own, ended with the fixture.
class PrivateBus {
public:
    // dbus-daemon prints its bus address as its first output line. If the process does not start
    // within 10 s, `address` stays empty and the fixture skips the test.
    PrivateBus() {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!m_daemon.waitForStarted(10000))
            return;
        // The wait's result is not checked. If no line arrives, `address` ends up empty, and that
        // also leads to a skip.
        WaitUntil([&] { return m_daemon.canReadLine(); }, 10000);
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // The daemon is killed and waited for, so the process is gone before QProcess is destroyed.
    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address;

private:
    QProcess m_daemon;
};

// What a notification service gets asked, and what it can do back.
struct Shown {
    QString summary;
    QString body;
    QStringList actions;
};

// This object is exported with ExportAllSlots under the interface named in its class info, so a
// Notify call sent to the service reaches the slot below. Every request is recorded in order.
class StandInService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Shown> shown;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        shown.push_back({summary, body, actions});
        // The id is the count of requests so far, so the first notification gets 1 and the second
        // 2. The tests rely on these ids when they invoke actions.
        return static_cast<uint>(shown.size()); // ids from 1
    }
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No address means no private bus could be made, so every test of the fixture and of its
        // subclass is skipped rather than failed.
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        // A named connection lets TearDown drop it by the same name once the notifier no longer
        // uses it.
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("notifier-client")));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override {
        // The notifier goes first because it was built on `client`. The service is unregistered
        // and its connection dropped only if StartService ran. The client connection goes last.
        notifier.reset();
        if (server) {
            server->unregisterService(CDesktopNotifier::kService);
            QDBusConnection::disconnectFromBus(QStringLiteral("notifier-service"));
        }
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notifier-client"));
    }
    // The stand-in service on its own connection to the private bus.
    void StartService() {
        server = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("notifier-service")));
        // The object is registered at the notifier's path before the service name is taken, so a
        // call that arrives once the name is visible finds the object.
        ASSERT_TRUE(server->registerObject(CDesktopNotifier::kPath, &service,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server->registerService(CDesktopNotifier::kService));
    }
    void MakeNotifier() {
        notifier = std::make_unique<CDesktopNotifier>(*client);
        notifier->openFolder = [this](const QString& folder) { opened.push_back(folder); };
    }
    void InvokeAction(uint id, const QString& action) {
        // The signal is sent from the service's connection, as a real notification service would
        // send it. The notifier has to tell, from the id and the action key, whether to react.
        QDBusMessage signal = QDBusMessage::createSignal(
            CDesktopNotifier::kPath, "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << action;
        ASSERT_TRUE(server->send(signal));
    }

    PrivateBus bus;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> server;
    StandInService service;
    std::unique_ptr<CDesktopNotifier> notifier;
    std::vector<QString> opened;
};

TEST_F(DesktopNotifierTest, ACompletedDownloadIsShownWithAnActionThatOpensItsFolder) {
    StartService();
    MakeNotifier();
    notifier->DownloadCompleted("Song One.mp3", "bee ( 127.0.0.1:16030 )", "/tmp/out");
    notifier->FlushCompleted();
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("ダウンロードが完了しました"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("Song One.mp3\nbee ( 127.0.0.1:16030 )"));
    EXPECT_EQ(service.shown[0].actions,
              (QStringList{CDesktopNotifier::kOpenFolderAction, QStringLiteral("フォルダを開く")}));

    // Pumping lets the Notify reply carrying id 1 reach the notifier first. Id 7 was never handed
    // out and "other-action" is not the open-folder key, so only the third signal may open the
    // folder.
    PumpEvents(50);                                       // the service's id comes back
    InvokeAction(7, CDesktopNotifier::kOpenFolderAction); // not one of ours
    InvokeAction(1, "other-action");
    InvokeAction(1, CDesktopNotifier::kOpenFolderAction);
    ASSERT_TRUE(WaitUntil([&] { return !opened.empty(); }));
    // Extra pumping gives a second, duplicate open time to show up before the list is checked.
    PumpEvents(50);
    EXPECT_EQ(opened, std::vector<QString>{"/tmp/out"});
}

TEST_F(DesktopNotifierTest, CompletionsCloseTogetherAreOneNotification) {
    StartService();
    MakeNotifier();
    for (const char* file : {"a.txt", "b.txt", "c.txt"})
        notifier->DownloadCompleted(file, "bee", "/tmp/out");
    // Completions wait for FlushCompleted or the group timer, so 100 ms of pumping sends nothing.
    // The flush then sends one notification whose summary counts the three completions and whose
    // body lists only the file names.
    PumpEvents(100);
    EXPECT_TRUE(service.shown.empty()) << "told once the group's time is over";
    notifier->FlushCompleted();
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("3件のダウンロードが完了しました"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("a.txt\nb.txt\nc.txt"));
    PumpEvents(50);
    EXPECT_EQ(service.shown.size(), 1u);
}

TEST_F(DesktopNotifierTest, FailuresAndArrivedListsAreShownAtOnceWithoutAnAction) {
    StartService();
    MakeNotifier();
    // Failures and arrived lists are sent at once, with no flush. A failure carries its reason as
    // the third body line and has no action.
    notifier->DownloadFailed("big.iso", "bee", "相手が切断しました");
    notifier->ListArrived("bee", 12);
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("ダウンロードが失敗しました"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("big.iso\nbee\n相手が切断しました"));
    EXPECT_TRUE(service.shown[0].actions.isEmpty());
    EXPECT_EQ(service.shown[1].summary, QStringLiteral("リストを取得しました"));
    EXPECT_EQ(service.shown[1].body, QStringLiteral("bee (12ファイル)"));
}

TEST_F(DesktopNotifierTest, AFolderDownloadedWholeIsToldWithItsFolderToOpen) {
    StartService();
    MakeNotifier();
    notifier->FolderCompleted("資料", 7, "/tmp/out/資料");
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("フォルダのダウンロードが完了しました"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("資料 (7ファイル)"));
    EXPECT_FALSE(service.shown[0].actions.isEmpty()) << "its folder can be opened";
    // Once the notifier is disabled, a folder completion is dropped as well. 200 ms of pumping
    // would let a wrongly sent call arrive.
    notifier->SetEnabled(false);
    notifier->FolderCompleted("b", 1, "/tmp/out/b");
    PumpEvents(200);
    EXPECT_EQ(service.shown.size(), 1u);
}

TEST_F(DesktopNotifierTest, TurnedOffNothingIsSent) {
    StartService();
    MakeNotifier();
    notifier->SetEnabled(false);
    notifier->DownloadCompleted("a.txt", "bee", "/tmp/out");
    notifier->FlushCompleted();
    notifier->DownloadFailed("b.txt", "bee", "");
    notifier->ListArrived("bee", 1);
    PumpEvents(200);
    EXPECT_TRUE(service.shown.empty());
}

TEST_F(DesktopNotifierTest, WithoutAServiceNothingIsShownAndNothingFails) {
    // No service owns the name on this bus. The calls must neither throw nor open anything.
    MakeNotifier(); // the bus runs, no notification service on it
    notifier->DownloadCompleted("a.txt", "bee", "/tmp/out");
    notifier->FlushCompleted();
    notifier->DownloadFailed("b.txt", "bee", "x");
    PumpEvents(200);
    EXPECT_TRUE(opened.empty());
}

TEST_F(DesktopNotifierTest, TheGroupsTimerTellsTheCompletionsOfItsTimeTogether) {
    StartService();
    MakeNotifier();
    // With a 50 ms interval, the group timer flushes on its own. PendingCompletions counts what is
    // held, so it drops from 2 to 0 once the grouped notification is sent.
    notifier->SetGroupInterval(50);
    notifier->DownloadCompleted("a.txt", "bee", "/tmp/out");
    notifier->DownloadCompleted("b.txt", "bee", "/tmp/out");
    EXPECT_EQ(notifier->PendingCompletions(), 2);
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("2件のダウンロードが完了しました"));
    EXPECT_EQ(notifier->PendingCompletions(), 0);
    // A later one is a notification of its own.
    notifier->DownloadCompleted("c.txt", "bee", "/tmp/out");
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[1].summary, QStringLiteral("ダウンロードが完了しました"));
    EXPECT_EQ(service.shown[1].body, QStringLiteral("c.txt\nbee"));
}

TEST_F(DesktopNotifierTest, WithoutABusNothingIsShownAndNothingFails) {
    // A bus path that cannot exist gives a disconnected connection. The notifier must take every
    // call, and its own destruction at the end of the block, before the connection is dropped by
    // name.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus");
    ASSERT_FALSE(none.isConnected());
    {
        CDesktopNotifier alone(none);
        alone.DownloadCompleted("a.txt", "bee", "/tmp/out");
        alone.FlushCompleted();
        alone.DownloadFailed("b.txt", "bee", "x");
        alone.ListArrived("bee", 3);
        PumpEvents(50);
    }
    QDBusConnection::disconnectFromBus("no-bus");
}

// The window on node A (the frame's own page actions drive it) tells the
// stand-in service what happens to A's downloads and asked-for lists; B
// shares files. The frame's once-a-second tick runs as the driver moves the
// engine clock.
class WindowNotificationsTest : public DesktopNotifierTest {
protected:
    void SetUp() override {
        DesktopNotifierTest::SetUp();
        // When the base SetUp skipped, B shares nothing. The two files differ in seed and size,
        // and the 6000000-byte one leaves time to stop its transfer midway.
        if (IsSkipped())
            return;
        b.Share("song one.mp3", TestBytes(300000, 3));
        b.Share("slow.bin", TestBytes(6000000, 4));
    }
    void TearDown() override {
        // The frame owns the notifier that uses `client`, and it was built on `actions`. So the
        // frame goes first, then the actions, and only then the base drops the connections.
        frame.reset();
        actions.reset();
        DesktopNotifierTest::TearDown();
    }
    // The window on A, telling through a notifier on the private bus.
    void MakeWindow() {
        actions = std::make_unique<CNodeActions>(*a.node);
        frame = std::make_unique<CMainFrame>(*actions);
        auto made = std::make_unique<CDesktopNotifier>(*client);
        made->openFolder = [this](const QString& folder) { opened.push_back(folder); };
        // A 10 ms group interval flushes a completion within a few driver rounds, so the tests
        // need no explicit flush.
        made->SetGroupInterval(10);
        // The raw pointer is kept for the checks. UseNotifier takes ownership, so the pointer is
        // valid only while `frame` lives.
        shown = made.get();
        frame->UseNotifier(std::move(made));
    }
    // A registers B and asks for its lists through the window's actions.
    void AskForLists() {
        ASSERT_TRUE(frame->Actions().Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
        // B is the only registered node, so index 0 asks for B's lists.
        ASSERT_TRUE(frame->Actions().Lists().RequestLists(NodeList::Registered, 0).Succeeded());
    }
    bool ListLoaded() {
        for (CBaseSockOpe* ope : a.node->theListReceiveList) {
            // Only a data socket of this receiver kind can report a loaded list. The cast gives
            // null for other kinds, and those are skipped.
            auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
            if (receiver && receiver->IsListLoaded())
                return true;
        }
        return false;
    }
    // A few of the window's ticks.
    void Ticks(int seconds) {
        // Example: with 5000 ms spent, Ticks(3) runs rounds until Spent reaches 8000. At the
        // default 100 ms step that is at least 30 rounds, each also held to ten times its real
        // length.
        const std::uint32_t until = driver.Spent() + static_cast<std::uint32_t>(seconds) * 1000;
        driver.RunUntil([&] { return driver.Spent() >= until; });
    }
    CBaseReceiveSock* Download(std::size_t i) {
        CBaseSockOpeList& list = a.node->theFileReceiveList;
        // Gives null when `i` is past the end of the receive list, or when that transfer's data
        // socket is not a receive socket.
        return i < list.GetSize() ? dynamic_cast<CBaseReceiveSock*>(list.GetAt(i)->GetDataSock())
                                  : nullptr;
    }
    QString NodeB() const { return QStringLiteral("nodeB ( 127.0.0.1:%1 )").arg(b.Port()); }

    Peer a{"nodeA"};
    Peer b{"nodeB", false, 1000000};
    TransferDriver driver;
    std::unique_ptr<CNodeActions> actions;
    std::unique_ptr<CMainFrame> frame;
    CDesktopNotifier* shown = nullptr;
};

TEST_F(WindowNotificationsTest, AnAskedForListAndACompletedDownloadWhoseActionOpensItsFolder) {
    StartService();
    MakeWindow();
    AskForLists();
    ASSERT_TRUE(driver.RunUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("リストを取得しました"));
    // The body is B's display name, host and port, followed by the count of B's two shared files.
    EXPECT_EQ(service.shown[0].body, NodeB() + QStringLiteral(" (2ファイル)"));

    const SearchRow row = SearchRow::Parse(*frame->Actions().Search().ShowMatches("song")[0]);
    ASSERT_TRUE(frame->Actions()
                    .Search()
                    .DownloadDirect(row, CSearchActions::CacheChoice::Ask)
                    .Succeeded());
    ASSERT_TRUE(driver.RunUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[1].summary, QStringLiteral("ダウンロードが完了しました"));
    EXPECT_EQ(service.shown[1].body, QStringLiteral("song one.mp3\n") + NodeB());
    EXPECT_TRUE(PathExists(a.Dir() / "Output/song one.mp3"));
    ASSERT_EQ(service.shown[1].actions.size(), 2);

    // The notification's action opens the output folder.
    PumpEvents(50);
    InvokeAction(2, CDesktopNotifier::kOpenFolderAction);
    ASSERT_TRUE(WaitUntil([&] { return !opened.empty(); }));
    // The folder opened is the client output folder from A's settings, where the file was written.
    EXPECT_EQ(opened, std::vector<QString>{
                          QString::fromStdString(a.node->theIniFileData.Client().GetFolder())});
    // Three more window ticks must not tell the list or the completion again.
    Ticks(3);
    EXPECT_EQ(service.shown.size(), 2u) << "each told once";
}

TEST_F(WindowNotificationsTest, ADownloadTheSharingNodeStoppedIsToldWithWhy) {
    StartService();
    MakeWindow();
    AskForLists();
    ASSERT_TRUE(driver.RunUntil([&] { return service.shown.size() == 1; }));
    const SearchRow row = SearchRow::Parse(*frame->Actions().Search().ShowMatches("slow")[0]);
    ASSERT_TRUE(frame->Actions()
                    .Search()
                    .DownloadDirect(row, CSearchActions::CacheChoice::Ask)
                    .Succeeded());
    ASSERT_TRUE(driver.RunUntil([&] {
        // The wait holds until over 1000000 bytes have arrived and B holds exactly one upload, so
        // the disconnect below hits a transfer that is still running.
        return Download(0) && Download(0)->GetItemInfo().GetPosition() > 1000000 &&
               b.node->theFileSendList.GetSize() == 1;
    }));
    ASSERT_TRUE(b.actions->Transfers().Disconnect(TransferList::Uploads, 0).Succeeded());
    ASSERT_TRUE(driver.RunUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[1].summary, QStringLiteral("ダウンロードが失敗しました"));
    EXPECT_EQ(service.shown[1].body,
              QStringLiteral("slow.bin\n") + NodeB() + QStringLiteral("\n相手が切断しました"));
    // A failed download has no folder action.
    EXPECT_TRUE(service.shown[1].actions.isEmpty());
}

TEST_F(WindowNotificationsTest, TurnedOffInTheSettingsNothingIsToldUntilTurnedOnAgain) {
    StartService();
    // The section is appended to A's existing settings, so the window's notifier starts disabled.
    WriteBytes(a.Dir() / "Setting.ini",
               ReadBytes(a.Dir() / "Setting.ini") + "[TOVREL_DESKTOP]\r\nNOTIFY=0\r\n");
    MakeWindow();
    EXPECT_FALSE(shown->IsEnabled()) << "as the settings say at the start";
    AskForLists();
    // No notification will come, so the wait is on the list itself.
    ASSERT_TRUE(driver.RunUntil([&] { return ListLoaded(); }));
    Ticks(3);
    PumpEvents(50);
    EXPECT_TRUE(service.shown.empty());

    // The settings dialog of any page turns them on again.
    auto* page = dynamic_cast<CTabBaseDialog*>(frame->ClientView().Pages().GetAt(0));
    ASSERT_NE(page, nullptr);
    // The first field turns notifications on. The second field is not checked by this test.
    emit page->desktopSettingsChanged(DesktopSettings{true, false});
    EXPECT_TRUE(shown->IsEnabled());
    const SearchRow row = SearchRow::Parse(*frame->Actions().Search().ShowMatches("song")[0]);
    ASSERT_TRUE(frame->Actions()
                    .Search()
                    .DownloadDirect(row, CSearchActions::CacheChoice::Ask)
                    .Succeeded());
    ASSERT_TRUE(driver.RunUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("ダウンロードが完了しました"));
    emit page->desktopSettingsChanged(DesktopSettings{false, false});
    EXPECT_FALSE(shown->IsEnabled());
}

TEST_F(WindowNotificationsTest, WithoutAServiceTheWindowGoesOnAsBefore) {
    MakeWindow(); // the bus runs, no notification service on it
    AskForLists();
    ASSERT_TRUE(driver.RunUntil([&] { return ListLoaded(); }));
    const SearchRow row = SearchRow::Parse(*frame->Actions().Search().ShowMatches("song")[0]);
    ASSERT_TRUE(frame->Actions()
                    .Search()
                    .DownloadDirect(row, CSearchActions::CacheChoice::Ask)
                    .Succeeded());
    ASSERT_TRUE(driver.RunUntil([&] { return PathExists(a.Dir() / "Output/song one.mp3"); }));
    Ticks(3);
    PumpEvents(50);
    EXPECT_TRUE(opened.empty());
    // No notification reaches a service, but the group timer still empties the held completions.
    EXPECT_EQ(shown->PendingCompletions(), 0);
}

} // namespace

#include "DesktopNotifierTest.moc"
