// Desktop notifications against a stand-in notification service on a
// private session bus of the test's own (a dbus-daemon started for it): what
// the program asks the service to show, the "open folder" action, grouping,
// and no service at all.
#include "support/EventLoopWait.h"
#include "ui/CDesktopNotifier.h"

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
    PrivateBus() {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!m_daemon.waitForStarted(10000))
            return;
        WaitUntil([&] { return m_daemon.canReadLine(); }, 10000);
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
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

class StandInService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Shown> shown;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        shown.push_back({summary, body, actions});
        return static_cast<uint>(shown.size()); // ids from 1
    }
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("notifier-client")));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override {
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
        ASSERT_TRUE(server->registerObject(CDesktopNotifier::kPath, &service,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server->registerService(CDesktopNotifier::kService));
    }
    void MakeNotifier() {
        notifier = std::make_unique<CDesktopNotifier>(*client);
        notifier->openFolder = [this](const QString& folder) { opened.push_back(folder); };
    }
    void InvokeAction(uint id, const QString& action) {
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

    PumpEvents(50);                                       // the service's id comes back
    InvokeAction(7, CDesktopNotifier::kOpenFolderAction); // not one of ours
    InvokeAction(1, "other-action");
    InvokeAction(1, CDesktopNotifier::kOpenFolderAction);
    ASSERT_TRUE(WaitUntil([&] { return !opened.empty(); }));
    PumpEvents(50);
    EXPECT_EQ(opened, std::vector<QString>{"/tmp/out"});
}

TEST_F(DesktopNotifierTest, CompletionsCloseTogetherAreOneNotification) {
    StartService();
    MakeNotifier();
    for (const char* file : {"a.txt", "b.txt", "c.txt"})
        notifier->DownloadCompleted(file, "bee", "/tmp/out");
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
    notifier->DownloadFailed("big.iso", "bee", "相手が切断しました");
    notifier->ListArrived("bee", 12);
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("ダウンロードが失敗しました"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("big.iso\nbee\n相手が切断しました"));
    EXPECT_TRUE(service.shown[0].actions.isEmpty());
    EXPECT_EQ(service.shown[1].summary, QStringLiteral("リストを取得しました"));
    EXPECT_EQ(service.shown[1].body, QStringLiteral("bee (12ファイル)"));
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
    MakeNotifier(); // the bus runs, no notification service on it
    notifier->DownloadCompleted("a.txt", "bee", "/tmp/out");
    notifier->FlushCompleted();
    notifier->DownloadFailed("b.txt", "bee", "x");
    PumpEvents(200);
    EXPECT_TRUE(opened.empty());
}

} // namespace

#include "DesktopNotifierTest.moc"
