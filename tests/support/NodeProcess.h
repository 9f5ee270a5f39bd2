#pragma once
// A tovrel-node process driven through its standard input, whose JSON events
// the test reads. Every wait is bounded.
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class NodeProcess {
public:
    // `shell` wraps the start (for example a file-size limit): the node is
    // started as `bash -c "SHELL; exec tovrel-node ARGS"`.
    NodeProcess(const std::string& folder, bool listen, const std::string& shell = {});
    ~NodeProcess();

    void Send(const std::string& line);
    // Waits for a new event of `kind` (or of any of "a|b|c") whose fields
    // satisfy `match`; the event is in `last` afterwards.
    bool WaitFor(const QString& kind,
                 const std::function<bool(const QJsonObject&)>& match = nullptr,
                 int timeoutMs = 30000);
    // Whether any event so far (in any order) is of `kind` and satisfies `match`.
    bool Seen(const QString& kind, const std::function<bool(const QJsonObject&)>& match = nullptr);
    // The node still answers a command.
    bool Answers();
    bool Quit(int& exitCode);
    void Kill();
    qint64 Pid() const { return m_process.processId(); }
    // Every event so far, one per line: for the message of a failed check.
    std::string Dump();

    QJsonObject last;

private:
    void Read();

    QProcess m_process;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_events;
    std::size_t m_seen = 0;
};

// A port the system gave out a moment ago and that nobody holds now; never
// one this process was given before.
int FreePort();
// Setting.ini for a node on `port` with both bandwidths set.
void WriteNodeSettings(const std::string& folder, int port, const std::string& nickname,
                       int uploadSpeed, int port0 = 0);
