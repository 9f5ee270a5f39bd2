#pragma once
// A DNS-SD responder the test answers for, in place of the desktop's
// avahi-daemon (NearbyActions::UseResponder): it keeps what the node asked
// of it in a Shared the test holds, and the test reports through
// Shared::events what a responder would have seen on the network.
#include "nearby/Responder.h"

#include <string>
#include <utility>
#include <vector>

class FakeResponder : public nearby::Responder {
public:
    struct Shared {
        Events events;
        std::vector<nearby::Announcement> announced;
        bool started = false;
        bool gone = false;
    };
    explicit FakeResponder(Shared& shared) : m_shared(shared) {}
    ~FakeResponder() override { m_shared.gone = true; }
    void Start(Events events) override {
        m_shared.events = std::move(events);
        m_shared.started = true;
    }
    void Announce(const nearby::Announcement& a) override {
        if (m_shared.announced.empty() || !(m_shared.announced.back() == a))
            m_shared.announced.push_back(a);
    }
    std::string AnnouncedName() const override {
        return m_shared.announced.empty() || m_shared.announced.back().port == 0
                   ? std::string()
                   : m_shared.announced.back().name;
    }

private:
    Shared& m_shared;
};

// One resolution of a service as a responder reports it: `name` at
// `address`:`port`, seen on `interfaceName`, with its TXT strings.
inline nearby::Resolved FakeResolution(const std::string& name, const std::string& address,
                                       int port, std::vector<std::string> txt = {},
                                       const std::string& interfaceName = "eth0") {
    nearby::Resolved r;
    r.name = name;
    r.address = {address, address.find(':') != std::string::npos, interfaceName};
    r.port = port;
    for (const std::string& s : txt) {
        r.txtBytes += s.size() + 1;
        ++r.txtStrings;
    }
    r.txt = std::move(txt);
    return r;
}
