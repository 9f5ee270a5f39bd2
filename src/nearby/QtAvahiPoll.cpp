#include "nearby/QtAvahiPoll.h"

#include <QSocketNotifier>
#include <QTimer>
#include <avahi-common/timeval.h>

#include <memory>

// Avahi names these structures and leaves them to the poll's maker.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

struct AvahiTimeout {
    std::unique_ptr<QTimer> timer;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
};

namespace nearby {

namespace {

// Whether one of Avahi's callbacks runs now, called from a notifier's or a
// timer's signal.
thread_local int t_inCallback = 0;

// Avahi frees a watch or a timeout from inside its own callback too, while Qt
// is still in the signal of that notifier or timer: such a one is let go from
// the event loop, every other one at once.
template <typename T> void LetGo(std::unique_ptr<T>& object) {
    if (!object)
        return;
    object->disconnect();
    if (t_inCallback > 0)
        object.release()->deleteLater();
    else
        object.reset();
}

void Fire(AvahiWatch* w, AvahiWatchEvent event) {
    w->happened = event;
    // The callback may free the watch: nothing of it is touched after.
    ++t_inCallback;
    w->callback(w, w->fd, event, w->userdata);
    --t_inCallback;
}

void WatchUpdate(AvahiWatch* w, AvahiWatchEvent events) {
    if ((events & AVAHI_WATCH_IN) && !w->read) {
        w->read = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Read);
        QObject::connect(w->read.get(), &QSocketNotifier::activated,
                         [w] { Fire(w, AVAHI_WATCH_IN); });
    }
    if ((events & AVAHI_WATCH_OUT) && !w->write) {
        w->write = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Write);
        QObject::connect(w->write.get(), &QSocketNotifier::activated,
                         [w] { Fire(w, AVAHI_WATCH_OUT); });
    }
    if (w->read)
        w->read->setEnabled((events & AVAHI_WATCH_IN) != 0);
    if (w->write)
        w->write->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* WatchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    auto* w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    WatchUpdate(w, events);
    return w;
}

AvahiWatchEvent WatchGetEvents(AvahiWatch* w) {
    return w->happened;
}

void WatchFree(AvahiWatch* w) {
    LetGo(w->read);
    LetGo(w->write);
    delete w;
}

void TimeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
    t->timer->stop();
    if (!tv)
        return;
    // avahi_age: how long ago `tv` was, negative while it is ahead.
    const AvahiUsec ahead = -avahi_age(tv);
    t->timer->start(ahead <= 0 ? 0 : static_cast<int>((ahead + 999) / 1000));
}

AvahiTimeout* TimeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* t = new AvahiTimeout;
    t->timer = std::make_unique<QTimer>();
    t->timer->setSingleShot(true);
    t->callback = callback;
    t->userdata = userdata;
    // The callback may free the timeout.
    QObject::connect(t->timer.get(), &QTimer::timeout, [t] {
        ++t_inCallback;
        t->callback(t, t->userdata);
        --t_inCallback;
    });
    TimeoutUpdate(t, tv);
    return t;
}

void TimeoutFree(AvahiTimeout* t) {
    LetGo(t->timer);
    delete t;
}

} // namespace

QtAvahiPoll::QtAvahiPoll() {
    m_api.userdata = this;
    m_api.watch_new = WatchNew;
    m_api.watch_update = WatchUpdate;
    m_api.watch_get_events = WatchGetEvents;
    m_api.watch_free = WatchFree;
    m_api.timeout_new = TimeoutNew;
    m_api.timeout_update = TimeoutUpdate;
    m_api.timeout_free = TimeoutFree;
}

} // namespace nearby
