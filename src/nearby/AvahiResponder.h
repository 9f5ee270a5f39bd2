#pragma once
// The desktop's DNS-SD responder, avahi-daemon, reached over the system bus
// (DBUS_SYSTEM_BUS_ADDRESS where set) through libavahi-client, on the
// thread that made it (QtAvahiPoll).
//
// It browses "_tovrel._tcp" on every interface and protocol and keeps one
// resolver open for each sighting (so a changed TXT record is heard), at
// most kMaxResolvers. The announcement is one entry group; when another
// service holds its name, Avahi's alternative name ("name #2") is taken.
//
// Where there is no bus, the client cannot be made: the responder is
// unavailable and tries again every `retryMs` (10 s in the program). Where the bus is there and
// the daemon is not, the client waits for the daemon (AVAHI_CLIENT_NO_FAIL);
// when the daemon goes away everything it held is dropped, and when it comes
// back browsing and the announcement start again.
#include "nearby/Responder.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

namespace nearby {

class QtAvahiPoll;

class AvahiResponder : public Responder {
public:
    static constexpr std::size_t kMaxResolvers = 512;
    static constexpr int kRetryMs = 10000;

    explicit AvahiResponder(int retryMs = kRetryMs);
    ~AvahiResponder() override;

    void Start(Events events) override;
    void Announce(const Announcement& announcement) override;
    std::string AnnouncedName() const override { return m_name; }

    // Avahi's callbacks, through its C interface.
    void OnClient(AvahiClient* client, int state);
    void OnBrowse(int interfaceIndex, int protocol, int event, const char* name, const char* type,
                  const char* domain, unsigned flags);
    void OnResolve(AvahiServiceResolver* resolver, int interfaceIndex, int protocol, int event,
                   const char* name, const void* address, int port, void* txt);
    void OnGroup(AvahiEntryGroup* group, int state);

private:
    void Connect();
    // Drops the client and everything it held, says why, and tries again
    // later.
    void Fail(const std::string& reason);
    // Drops browser, resolvers and group (the client stays); every sighting
    // is reported removed.
    void DropObjects();
    void Browse();
    void Publish();
    void Report(State state, const std::string& reason);

    std::unique_ptr<QtAvahiPoll> m_poll;
    Events m_events;
    AvahiClient* m_client = nullptr;
    AvahiServiceBrowser* m_browser = nullptr;
    AvahiEntryGroup* m_group = nullptr;
    std::map<SightingKey, AvahiServiceResolver*> m_resolvers;
    Announcement m_wanted;
    std::string m_tryName; // the name asked for, or the alternative after a collision
    std::string m_name;    // the name the group holds now
    int m_renames = 0;
    State m_state = State::Starting;
    int m_retryMs;
    QTimer m_retry;
    QObject m_context; // for calls made later from the event loop
};

} // namespace nearby
