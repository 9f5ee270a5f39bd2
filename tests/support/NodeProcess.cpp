/*
 * Runs the node program as a child with JSON output, feeds it command lines on standard input and
 * turns each output line into one event object. Read splits off only complete lines; WaitFor polls
 * Read and consumes the first matching event after m_seen, while Seen and Dump look at every event
 * without consuming any. FreePort and WriteNodeSettings prepare a node folder's port and settings.
 */
#include "support/NodeProcess.h"

#include "store/FileUtil.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

NodeProcess::NodeProcess(const std::string& folder, bool listen, const std::string& shell) {
    QStringList args{"--data-dir", QString::fromStdString(folder), "--json"};
    if (listen)
        args << "--listen";
    if (shell.empty()) {
        m_process.start(TOVREL_NODE_PATH, args);
    } else {
        // The snippet runs first, then exec replaces bash with the node, "$0" being the node path
        // passed as the next argument and "$@" the rest, so the process and its Pid end up being
        // the node itself.
        QString command = QString::fromStdString(shell) + "; exec \"$0\" \"$@\"";
        m_process.start("bash", QStringList{"-c", command, TOVREL_NODE_PATH} + args);
    }
    m_process.waitForStarted(10000);
}

NodeProcess::~NodeProcess() {
    Kill();
}

void NodeProcess::Kill() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void NodeProcess::Send(const std::string& line) {
    m_process.write((line + "\n").c_str());
    m_process.waitForBytesWritten(1000);
}

void NodeProcess::Read() {
    m_buffer += m_process.readAllStandardOutput();
    qsizetype nl;
    // A trailing partial line stays in m_buffer until its newline arrives in a later read.
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(nl);
        m_buffer.remove(0, nl + 1);
        QJsonDocument doc = QJsonDocument::fromJson(line);
        EXPECT_TRUE(doc.isObject()) << "every line is one JSON object: " << line.toStdString();
        m_events.push_back(doc.object());
    }
}

bool NodeProcess::WaitFor(const QString& kind, const std::function<bool(const QJsonObject&)>& match,
                          int timeoutMs) {
    return WaitUntil(
        [&] {
            Read();
            for (std::size_t i = m_seen; i < m_events.size(); ++i) {
                if (kind.split('|').contains(m_events[i]["event"].toString()) &&
                    (!match || match(m_events[i]))) {
                    // Taking this event also skips every earlier unmatched one after m_seen, so
                    // each event satisfies at most one WaitFor.
                    m_seen = i + 1;
                    last = m_events[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

bool NodeProcess::Answers() {
    if (m_process.state() != QProcess::Running)
        return false;
    Send("status");
    // Any status event not yet taken counts, including one from before this command.
    return WaitFor("status", nullptr, 10000);
}

bool NodeProcess::Quit(int& exitCode) {
    Send("quit");
    bool finished = m_process.waitForFinished(15000);
    // A crash or a kill gives -1 rather than an exit code.
    exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    return finished;
}

int FreePort() {
    // The system may give a port it just took back again at once: two nodes
    // of one test would then be told the same port. A port handed out before
    // in this process is passed over (its probe stays open meanwhile, so the
    // next probe gets another).
    static std::set<int> given;
    std::vector<std::unique_ptr<Acceptor>> probes;
    for (int tries = 0; tries < 64; ++tries) {
        probes.push_back(std::make_unique<Acceptor>());
        const int port = probes.back()->Port();
        if (given.insert(port).second)
            return port;
    }
    // After 64 tries the last port is returned even though it was given before.
    return probes.back()->Port();
}

void WriteNodeSettings(const std::string& folder, int port, const std::string& nickname,
                       int uploadSpeed, int port0) {
    MakeDirs(folder);
    // Lines end in CRLF, and the client speed is fixed at 100000000 whatever uploadSpeed is.
    WriteBytes(folder + "/Setting.ini", "[SET_SERVER]\r\nFILE_PORT=" + std::to_string(port) +
                                            "\r\nPORT0=" + std::to_string(port0) +
                                            "\r\nNICKNAME=" + nickname +
                                            "\r\nLINESPEED=" + std::to_string(uploadSpeed) +
                                            "\r\n[SET_CLIENT]\r\nLINESPEED=100000000\r\n");
}

std::string NodeProcess::Dump() {
    Read();
    std::string text;
    for (const QJsonObject& e : m_events)
        text += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return text;
}

bool NodeProcess::Seen(const QString& kind, const std::function<bool(const QJsonObject&)>& match) {
    Read();
    // Unlike WaitFor, this scans from the first event and leaves m_seen alone.
    for (const QJsonObject& e : m_events) {
        if (kind.split('|').contains(e["event"].toString()) && (!match || match(e)))
            return true;
    }
    return false;
}
