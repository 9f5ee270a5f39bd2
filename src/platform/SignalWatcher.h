#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the thread that made the
// watcher, so a node stops in its normal order instead of dying mid-write.
#include <QObject>

class QSocketNotifier;

namespace platform {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void Received(int signalNumber);

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
