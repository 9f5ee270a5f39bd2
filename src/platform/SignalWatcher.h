#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the thread that made the
// watcher, so a node stops in its normal order instead of dying mid-write.
// The signals are blocked and read from a signalfd: no handler runs at an
// arbitrary point of the program.
#include <QObject>

class QSocketNotifier;

namespace platform {

// Blocks SIGINT and SIGTERM for the calling thread and every thread it starts
// later. Call it first thing in main, before any thread exists.
void BlockStopSignals();

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // BlockStopSignals must have run before.
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void Received(int signalNumber);

private:
    void Drain();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
