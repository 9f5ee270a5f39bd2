#pragma once
// tovrel-node processes for benchmarks, each on its own folder and port,
// driven through standard input with --json, and the small helpers the
// drivers share: the clock, a pump of the event loop, free ports, the CPU
// time and memory of a process.
#include "BenchNode.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The tovrel-node program the drivers start (the benchmark's first argument).
inline std::string g_nodeProgram;

inline double Now() {
    return static_cast<double>(platform::MonotonicMicros()) / 1e6;
}

// Handles events for `ms` milliseconds, asleep while there are none, so the
// driver leaves the processors to the nodes it measures.
inline void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline void Row(const std::string& figure, double measured, double reference,
                const std::string& unit, const std::string& target, double ratio = -1) {
    if (ratio < 0)
        ratio = reference > 0 ? measured / reference : 0;
    std::printf("| %-62s | %14.3f | %14.3f | %-6s | %7.3f | %-22s |\n", figure.c_str(), measured,
                reference, unit.c_str(), ratio, target.c_str());
    std::fflush(stdout);
}

inline std::string TempFolder() {
    char pattern[] = "/tmp/tovrel-bench-XXXXXX";
    return ::mkdtemp(pattern);
}

inline int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Everything left in a stream.
inline std::string ReadAll(std::ifstream& in) {
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// CPU seconds (user + system) and peak resident kB of a process.
inline double CpuSeconds(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text = ReadAll(in);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stol(f);
        if (i == 15)
            stime = std::stol(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline long PeakKb(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// A tovrel-node process on its own folder, driven through standard input.
class Node {
public:
    Node(const std::string& name, int uploadSpeed, int lines = 5)
        : m_folder(TempFolder()), m_port(FreePort()) {
        std::ofstream(m_folder + "/Setting.ini")
            << "[SET_SERVER]\r\nFILE_PORT=" << m_port << "\r\nNICKNAME=" << name
            << "\r\nLINESPEED=" << uploadSpeed << "\r\nLINENUM=" << lines
            << "\r\n[SET_CLIENT]\r\nLINESPEED=" << uploadSpeed << "\r\nLINENUM=" << lines << "\r\n";
        m_process.start(QString::fromStdString(g_nodeProgram),
                        {"--data-dir", QString::fromStdString(m_folder), "--json", "--listen"});
        m_process.waitForStarted(10000);
        WaitFor("started");
    }
    ~Node() {
        Send("quit");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        ShellDelete(m_folder);
    }
    void Send(const std::string& line) {
        m_process.write((line + "\n").c_str());
        m_process.waitForBytesWritten(1000);
    }
    bool WaitFor(const QString& kind, double seconds = 60) {
        double end = Now() + seconds;
        while (Now() < end) {
            Read();
            for (; m_seen < m_events.size(); ++m_seen) {
                if (m_events[m_seen]["event"].toString() == kind) {
                    last = m_events[m_seen++];
                    return true;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_process.waitForReadyRead(20);
        }
        return false;
    }
    // Positions of downloads (index -> bytes).
    std::vector<std::int64_t> Positions() {
        Send("downloads");
        std::vector<std::int64_t> positions;
        double end = Now() + 10;
        while (Now() < end) {
            Read();
            for (; m_seen < m_events.size(); ++m_seen) {
                const QJsonObject& e = m_events[m_seen];
                if (e["event"] == "download")
                    positions.push_back(static_cast<std::int64_t>(e["position"].toDouble()));
                if (e["event"] == "end" && e["table"] == "download")
                    return ++m_seen, positions;
            }
            m_process.waitForReadyRead(20);
        }
        return positions;
    }
    void Share(const std::string& file, std::int64_t size) {
        ::mkdir((m_folder + "/share").c_str(), 0755);
        MakeFile(m_folder + "/share/" + file, size);
        ::sync(); // no writing back of this file while a transfer is measured
        Send("share " + m_folder + "/share");
        WaitFor("share");
    }
    // Registers `other`, fetches its list and searches it for `word`. The
    // two halves let many nodes fetch their lists at the same time.
    void Find(const Node& other, const std::string& word) {
        AskList(other);
        SearchList(word);
    }
    void AskList(const Node& other) { AskListAt(other.m_port); }
    // Registers the node at 127.0.0.1:`port` (a relay in front of it, say)
    // and asks for its list.
    void AskListAt(int port) {
        Send("add-node 127.0.0.1 " + std::to_string(port) + " x");
        Send("lists all");
    }
    // Tells other nodes `port` instead of the one it listens on, as a node
    // behind a forwarded port does: its list and its messages carry `port`,
    // while it listens on its own until it restarts.
    void Announce(int port) {
        Send("set port " + std::to_string(port));
        WaitFor("restart-needed", 10);
    }
    void SearchList(const std::string& word) {
        WaitFor("list-arrived");
        Send("search " + word);
        WaitFor("end");
    }
    qint64 Pid() const { return m_process.processId(); }
    const std::string& Folder() const { return m_folder; }
    int Port() const { return m_port; }
    QJsonObject last;

private:
    void Read() {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            m_events.push_back(QJsonDocument::fromJson(m_buffer.left(nl)).object());
            m_buffer.remove(0, nl + 1);
        }
    }
    std::string m_folder;
    int m_port;
    QProcess m_process;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_events;
    std::size_t m_seen = 0;
};

// Resident kB of a process now.
inline long ResidentKb(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}
