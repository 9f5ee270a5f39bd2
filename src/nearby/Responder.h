#pragma once
// The network's DNS-SD responder as the node uses it: it announces this
// node and reports the services of type "_tovrel._tcp" it sees. The
// program's is AvahiResponder (the desktop's avahi-daemon over the system
// bus); tests give their own.
#include "nearby/Directory.h"
#include "nearby/Service.h"

#include <functional>
#include <string>
#include <vector>

namespace nearby {

// What this node announces: the instance name it asks for, its port and
// its TXT strings. A port of 0 announces nothing.
struct Announcement {
    std::string name;
    int port = 0;
    std::vector<std::string> txt;
    bool operator==(const Announcement&) const = default;
};

class Responder {
public:
    enum class State {
        Starting,    // not asked yet
        Running,     // connected: announcing and browsing
        Unavailable, // no responder (no system bus, no daemon, it failed)
    };
    struct Events {
        std::function<void(const SightingKey&, const Resolved&)> resolved;
        std::function<void(const SightingKey&)> removed;
        // The responder came or went; `reason` says why it is unavailable.
        std::function<void(State, const std::string& reason)> state;
    };

    virtual ~Responder() = default;
    // Connects and browses, and from then on follows the responder: when it
    // goes away every sighting is removed, and when it returns browsing and
    // the announcement start again by themselves.
    virtual void Start(Events events) = 0;
    // What to announce from now on (kept while the responder is away).
    virtual void Announce(const Announcement& announcement) = 0;
    // The instance name the announcement holds now: the one asked for, or
    // the one the responder chose when another service had it. Empty while
    // nothing is announced.
    virtual std::string AnnouncedName() const = 0;
};

} // namespace nearby
