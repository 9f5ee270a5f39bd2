/*
 * Bridges the Avahi client library, driven by a Qt poll adapter, to its owner: it browses for
 * kServiceType services, resolves each sighting into a Resolved record, and publishes the wanted
 * announcement, reporting through the Events callbacks. The anonymous-namespace functions route
 * Avahi's C callbacks to member handlers through the this pointer given as userdata. Control runs
 * from Connect into OnClient; once the client runs, Browse and Publish create the browser and
 * entry group, and Fail drops them, frees the client later and arms m_retry to call Connect again.
 * Renaming on collision is shared by Publish and OnGroup through m_tryName and m_renames.
 */
#include "nearby/AvahiResponder.h"

#include "nearby/QtAvahiPoll.h"

#include <QNetworkInterface>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

namespace nearby {

namespace {

// How many times a taken name is changed before the node gives up announcing.
constexpr int kMaxRenames = 12;

void ClientCallback(AvahiClient* client, AvahiClientState state, void* self) {
    static_cast<AvahiResponder*>(self)->OnClient(client, state);
}

void BrowseCallback(AvahiServiceBrowser*, AvahiIfIndex interfaceIndex, AvahiProtocol protocol,
                    AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                    AvahiLookupResultFlags flags, void* self) {
    static_cast<AvahiResponder*>(self)->OnBrowse(interfaceIndex, protocol, event, name, type,
                                                 domain, flags);
}

void ResolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex interfaceIndex,
                     AvahiProtocol protocol, AvahiResolverEvent event, const char* name,
                     const char*, const char*, const char*, const AvahiAddress* address,
                     uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* self) {
    static_cast<AvahiResponder*>(self)->OnResolve(resolver, interfaceIndex, protocol, event, name,
                                                  address, port, txt);
}

void GroupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    static_cast<AvahiResponder*>(self)->OnGroup(group, state);
}

std::string ErrorText(int error) {
    const char* text = avahi_strerror(error);
    return text ? text : "unknown error";
}

} // namespace

AvahiResponder::AvahiResponder(int retryMs)
    : m_poll(std::make_unique<QtAvahiPoll>()), m_retryMs(retryMs) {
    m_retry.setSingleShot(true);
    // Single-shot and armed only by Fail; Connect returns at once if a client already exists.
    QObject::connect(&m_retry, &QTimer::timeout, [this] { Connect(); });
}

AvahiResponder::~AvahiResponder() {
    m_retry.stop();
    // Cleared before the client goes, so no Events callback reaches the owner during teardown.
    m_events = {};
    // Freeing the client frees its browser, resolvers and group, and
    // withdraws the announcement.
    if (m_client)
        avahi_client_free(m_client);
}

void AvahiResponder::Start(Events events) {
    m_events = std::move(events);
    Connect();
}

void AvahiResponder::Connect() {
    if (m_client)
        return;
    int error = 0;
    // The client's callback runs inside avahi_client_new already, and sets
    // m_client there.
    AvahiClient* client =
        avahi_client_new(m_poll->Api(), AVAHI_CLIENT_NO_FAIL, ClientCallback, this, &error);
    if (!client) {
        // The callback may already have stored a pointer during the failed construction; clearing
        // it keeps Fail from freeing it.
        m_client = nullptr;
        Fail(error == AVAHI_ERR_NO_DAEMON ? "no system bus" : ErrorText(error));
        return;
    }
    m_client = client;
}

void AvahiResponder::Fail(const std::string& reason) {
    // Browser, resolvers and group are freed before the client they were made from.
    DropObjects();
    if (m_client) {
        // Never from inside the client's own callback.
        AvahiClient* client = m_client;
        m_client = nullptr;
        // m_client is cleared before the deferred free, so a Connect from the retry timer builds a
        // new client instead of returning early.
        QTimer::singleShot(0, &m_context, [client] { avahi_client_free(client); });
    }
    Report(State::Unavailable, reason);
    m_retry.start(m_retryMs);
}

void AvahiResponder::Report(State state, const std::string& reason) {
    // Repeated states are swallowed, so Fail followed by a CONNECTING callback reports Unavailable
    // once.
    if (state == m_state)
        return;
    m_state = state;
    if (m_events.state)
        m_events.state(state, reason);
}

void AvahiResponder::OnClient(AvahiClient* client, int state) {
    // Stored here because this callback can run inside avahi_client_new before that call returns.
    m_client = client;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        Report(State::Running, {});
        // Report runs first because Publish does nothing unless m_state is Running.
        Browse();
        Publish();
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being settled: the announcement waits for it.
        if (m_group)
            avahi_entry_group_reset(m_group);
        break;
    case AVAHI_CLIENT_CONNECTING:
        // With AVAHI_CLIENT_NO_FAIL the client itself is kept and waits for the daemon, so no
        // retry is armed; objects are rebuilt when RUNNING comes again.
        DropObjects();
        Report(State::Unavailable, "avahi-daemon is not running");
        break;
    case AVAHI_CLIENT_FAILURE:
    default:
        Fail(ErrorText(avahi_client_errno(client)));
        break;
    }
}

void AvahiResponder::DropObjects() {
    // Each dropped resolver is reported as removed, so the owner forgets every sighting along with
    // it.
    for (auto& [key, resolver] : m_resolvers) {
        avahi_service_resolver_free(resolver);
        if (m_events.removed)
            m_events.removed(key);
    }
    m_resolvers.clear();
    if (m_browser)
        avahi_service_browser_free(m_browser);
    m_browser = nullptr;
    if (m_group)
        avahi_entry_group_free(m_group);
    m_group = nullptr;
    // Only the published name is forgotten; m_wanted and m_tryName stay, so the next Publish
    // announces again.
    m_name.clear();
}

void AvahiResponder::Browse() {
    if (m_browser || !m_client)
        return;
    m_browser =
        avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType,
                                  nullptr, static_cast<AvahiLookupFlags>(0), BrowseCallback, this);
    if (!m_browser)
        Fail(ErrorText(avahi_client_errno(m_client)));
}

void AvahiResponder::OnBrowse(int interfaceIndex, int protocol, int event, const char* name,
                              const char* type, const char* domain, unsigned) {
    if (event == AVAHI_BROWSER_FAILURE) {
        Fail(ErrorText(avahi_client_errno(m_client)));
        return;
    }
    // Events other than NEW and REMOVE carry no single sighting.
    if (!name || (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE))
        return;
    // The same service seen over IPv4 and IPv6, or on two interfaces, gives two keys and two
    // resolvers.
    const SightingKey key{interfaceIndex, protocol, name};
    auto it = m_resolvers.find(key);
    if (event == AVAHI_BROWSER_REMOVE) {
        if (it == m_resolvers.end())
            return;
        avahi_service_resolver_free(it->second);
        m_resolvers.erase(it);
        if (m_events.removed)
            m_events.removed(key);
        return;
    }
    // A repeated NEW is ignored, and past kMaxResolvers new sightings are dropped until others are
    // removed.
    if (it != m_resolvers.end() || m_resolvers.size() >= kMaxResolvers)
        return;
    // The address family the sighting's own protocol carries: A records over
    // IPv4, AAAA records over IPv6.
    AvahiServiceResolver* resolver =
        avahi_service_resolver_new(m_client, interfaceIndex, protocol, name, type, domain, protocol,
                                   static_cast<AvahiLookupFlags>(0), ResolveCallback, this);
    if (resolver)
        m_resolvers.emplace(key, resolver);
}

void AvahiResponder::OnResolve(AvahiServiceResolver* resolver, int interfaceIndex, int protocol,
                               int event, const char* name, const void* address, int port,
                               void* txt) {
    // The resolver is found by pointer because no key comes with the event; no removal is reported
    // for it. On success the resolver stays listed until REMOVE or DropObjects.
    if (event != AVAHI_RESOLVER_FOUND || !name || !address) {
        // Timed out or failed: the sighting stays unresolved until the
        // browser sees it anew.
        for (auto it = m_resolvers.begin(); it != m_resolvers.end(); ++it) {
            if (it->second == resolver) {
                avahi_service_resolver_free(resolver);
                m_resolvers.erase(it);
                break;
            }
        }
        return;
    }
    Resolved resolved;
    resolved.name = name;
    resolved.port = port;
    const auto* a = static_cast<const AvahiAddress*>(address);
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, a);
    resolved.address.text = text;
    resolved.address.ipv6 = a->proto == AVAHI_PROTO_INET6;
    resolved.address.interfaceName =
        QNetworkInterface::interfaceNameFromIndex(interfaceIndex).toStdString();
    for (auto* s = static_cast<AvahiStringList*>(txt); s; s = avahi_string_list_get_next(s)) {
        const std::size_t size = avahi_string_list_get_size(s);
        // Totals count every string, kept or not, each plus one byte: "a=1" and "b" give 4 + 2 =
        // 6. Once the byte total passes kMaxTxtBytes no later string is kept, even a short one.
        resolved.txtBytes += size + 1;
        ++resolved.txtStrings;
        if (resolved.txt.size() < kMaxTxtStrings && resolved.txtBytes <= kMaxTxtBytes) {
            const auto* bytes = reinterpret_cast<const char*>(avahi_string_list_get_text(s));
            // Copied with its explicit size, not read up to a terminator.
            resolved.txt.emplace_back(bytes, size);
        }
    }
    if (m_events.resolved)
        m_events.resolved(SightingKey{interfaceIndex, protocol, name}, resolved);
}

void AvahiResponder::Announce(const Announcement& announcement) {
    // An unchanged announcement keeps the name reached by earlier renames.
    if (announcement == m_wanted)
        return;
    m_wanted = announcement;
    // A new announcement starts again from its own name with no renames counted.
    m_tryName = announcement.name;
    m_renames = 0;
    Publish();
}

void AvahiResponder::Publish() {
    // Before the client runs, Announce only stores; the RUNNING case publishes it.
    if (!m_client || m_state != State::Running)
        return;
    // Resetting withdraws the earlier entry, so the group never holds two announcements.
    if (m_group)
        avahi_entry_group_reset(m_group);
    m_name.clear();
    // A port outside 1 to 65535 or an empty name leaves the group reset, which withdraws the
    // announcement.
    if (m_wanted.port <= 0 || m_wanted.port > 65535 || m_tryName.empty())
        return;
    if (!m_group) {
        m_group = avahi_entry_group_new(m_client, GroupCallback, this);
        if (!m_group)
            return;
    }
    // Each string goes in front of the list: the last first keeps the order.
    AvahiStringList* txt = nullptr;
    // For {"a", "b"}: i = 1 gives [b], then i = 0 puts "a" in front, giving [a, b].
    for (std::size_t i = m_wanted.txt.size(); i-- > 0;)
        txt = avahi_string_list_add(txt, m_wanted.txt[i].c_str());
    std::string name = m_tryName;
    int error = AVAHI_OK;
    // Up to kMaxRenames + 1 tries; each immediate collision takes the library's alternative name,
    // or appends " #2" when it gives none.
    for (int attempt = 0; attempt <= kMaxRenames; ++attempt) {
        error = avahi_entry_group_add_service_strlst(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                     static_cast<AvahiPublishFlags>(0),
                                                     name.c_str(), kServiceType, nullptr, nullptr,
                                                     static_cast<uint16_t>(m_wanted.port), txt);
        if (error != AVAHI_ERR_COLLISION)
            break;
        char* other = avahi_alternative_service_name(name.c_str());
        name = other ? other : name + " #2";
        avahi_free(other);
    }
    avahi_string_list_free(txt);
    // The names change only when adding and committing both succeed; otherwise m_name stays empty
    // and m_tryName keeps the name first tried.
    if (error == AVAHI_OK && avahi_entry_group_commit(m_group) == AVAHI_OK) {
        m_tryName = name;
        m_name = name;
    }
}

void AvahiResponder::OnGroup(AvahiEntryGroup* group, int state) {
    // Only collisions on the current group matter; other states and stale groups are ignored.
    if (state != AVAHI_ENTRY_GROUP_COLLISION || group != m_group)
        return;
    // Another host took the name while it was being settled: the next one.
    if (++m_renames > kMaxRenames) {
        // Past kMaxRenames nothing stays announced until Announce brings a different announcement,
        // which resets the count.
        avahi_entry_group_reset(group);
        m_name.clear();
        return;
    }
    char* other = avahi_alternative_service_name(m_tryName.c_str());
    m_tryName = other ? other : m_tryName + " #2";
    avahi_free(other);
    m_name.clear();
    // Deferred so the group is not reset and refilled from inside its own callback.
    QTimer::singleShot(0, &m_context, [this] { Publish(); });
}

} // namespace nearby
