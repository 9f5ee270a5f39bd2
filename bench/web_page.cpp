// The web page's answers, timed over loopback in process: the status, a
// search over 428500 fetched rows (its first page, sorted by size, then the
// next page of the same search), the process's memory with the page's
// WebSocket open, and the processor time the node spends each second on the
// pushes of 1000 transfer rows to that socket. Prints figures; asserts
// nothing.
//
//   bench_web_page
#include "BenchNode.h"
#include "app/CNodeActions.h"
#include "net/CBaseSockOpe.h"
#include "net/CReceiveDownNodeSock.h"
#include "net/CSendDownFileSock.h"
#include "platform/Timer.h"
#include "store/CCSVWriteHandle.h"
#include "web/CWebServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// One request on a fresh connection; the milliseconds until the whole
// answer is in, and the answer's size.
double Ask(std::uint16_t port, const std::string& target, std::size_t& bytes) {
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nAuthorization: Bearer " + kToken + "\r\nConnection: close\r\n\r\n";
    socket.write(request.data(), static_cast<qint64>(request.size()));
    QByteArray answer;
    while (socket.state() != QAbstractSocket::UnconnectedState && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        answer += socket.readAll();
        const qsizetype head = answer.indexOf("\r\n\r\n");
        const qsizetype at = answer.indexOf("Content-Length: ");
        if (head > 0 && at > 0 && at < head &&
            answer.size() >= head + 4 + answer.mid(at + 16, 12).split('\r')[0].toLongLong())
            break;
    }
    bytes = static_cast<std::size_t>(answer.size());
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The processor time of this process so far (user and system), in seconds.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchNode node("web", 100000000);
    // A fetched list of `count` songs.
    const auto listText = [](int count) {
        CCSVWriteHandle rows;
        rows.push_back({"0"});
        for (int i = 0; i < count; ++i)
            rows.push_back({"Artist " + std::to_string(i % 97) + " - Song " + std::to_string(i) +
                                (i % 7 ? ".mp3" : " live.mp3"),
                            std::to_string(1000 + (i * 7919) % 9000000),
                            "/share/music/f" + std::to_string(i) + ".mp3",
                            std::to_string(1197600000 + i), "100", "peer"});
        return rows.FormatRows();
    };
    const std::string text = listText(5000);
    const std::string last = listText(3500);
    for (int i = 0; i < 86; ++i) { // 85 lists of 5000 rows and one of 3500: 428500 rows
        const std::string path = node.Folder() + "list" + std::to_string(i);
        std::ofstream(path) << (i == 85 ? last : text);
        auto* receiver = new CReceiveDownNodeSock(*node);
        receiver->SetPeerAddress("10.0.0." + std::to_string(i), 100, "peer");
        node->theListReceiveList.Add(new CBaseSockOpe(nullptr, receiver));
        receiver->LoadListFile(path);
        while (!receiver->IsListLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    CNodeActions actions(*node);
    const long before = RssKb();
    platform::QtTimers timers;
    CWebServer server(actions, kToken, timers);
    std::string error;
    if (!server.Listen(QHostAddress::LocalHost, 0, error)) {
        std::fprintf(stderr, "bench_web_page: %s\n", error.c_str());
        return 1;
    }
    const std::uint16_t port = server.Port();
    std::size_t bytes = 0;
    std::vector<double> status;
    for (int i = 0; i < 50; ++i)
        status.push_back(Ask(port, "/api/status", bytes));
    std::vector<double> first, next;
    std::size_t pageBytes = 0;
    for (int i = 0; i < 7; ++i) {
        const std::string desc = i % 2 ? "1" : "0"; // a new sort each time: searched again
        first.push_back(Ask(
            port, "/api/search?q=mp3&sort=size&desc=" + desc + "&offset=0&count=100", pageBytes));
        next.push_back(
            Ask(port, "/api/search?q=mp3&sort=size&desc=" + desc + "&offset=100&count=100", bytes));
    }
    QWebSocket live;
    QNetworkRequest request(QUrl(QString("ws://127.0.0.1:%1/ws").arg(port)));
    request.setRawHeader("Authorization", QByteArray("Bearer ") + kToken.c_str());
    live.open(request);
    int pushes = 0;
    QObject::connect(&live, &QWebSocket::textMessageReceived,
                     [&pushes](const QString&) { ++pushes; });
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 3500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const long open = RssKb();
    // 1000 transfer rows: the socket's pushes carry them every second.
    for (int i = 0; i < 1000; ++i)
        node->theFileSendList.Add(new CBaseSockOpe(nullptr, new CSendDownFileSock(*node)));
    const int pushesBefore = pushes;
    // An event loop that sleeps between events: the processor time is the
    // node's own work (processEvents with a time limit would poll).
    const double cpuStart = CpuSeconds();
    wait.restart();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpuPerSecond =
        (CpuSeconds() - cpuStart) / (static_cast<double>(wait.elapsed()) / 1000.0);
    const int rowPushes = pushes - pushesBefore;
    std::printf("%-62s %10s\n", "web page", "");
    std::printf("%-62s %10.2f ms\n", "  status answer (median of 50, new connection each)",
                Median(status));
    std::printf("%-62s %10.1f ms\n",
                "  search of 428500 rows, first page sorted by size (median of 7)", Median(first));
    std::printf("%-62s %10.2f ms\n", "  the next page of the same search (median of 7)",
                Median(next));
    std::printf("%-62s %10zu bytes\n", "  one page of 100 results", pageBytes);
    std::printf("%-62s %10ld MB\n", "  node's memory with 428500 rows fetched, before the page",
                before / 1024);
    std::printf("%-62s %10ld MB\n", "  ... with the page served, searched and its socket open",
                open / 1024);
    std::printf("%-62s %10d\n", "  status and transfer pushes received in 3.5 s", pushesBefore);
    std::printf("%-62s %10.1f ms/s\n",
                "  processor time per second, socket open, 1000 transfer rows",
                cpuPerSecond * 1000.0);
    std::printf("%-62s %10d\n", "  ... pushes received in those 10 s", rowPushes);
    return 0;
}
