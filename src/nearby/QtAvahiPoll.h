#pragma once
// Avahi's client library driven by the Qt event loop of the thread that
// made it: its descriptors are watched with QSocketNotifier and its timeouts
// are QTimers. Every callback of the client then runs on that thread, with
// the engine, so nothing is shared between threads. (Avahi's own Qt glue is
// built for Qt 5 only.)
#include <avahi-common/watch.h>

namespace nearby {

class QtAvahiPoll {
public:
    QtAvahiPoll();
    QtAvahiPoll(const QtAvahiPoll&) = delete;
    QtAvahiPoll& operator=(const QtAvahiPoll&) = delete;

    const AvahiPoll* Api() const { return &m_api; }

private:
    AvahiPoll m_api{};
};

} // namespace nearby
