#pragma once
// Small home gateways on loopback for the port mapper's tests, each serving on
// a thread of its own (the mapper's calls block its worker thread, and the
// node's end waits for them, so the test's own thread cannot serve them),
// with plain sockets and a standard thread, so that a race checker sees all.
//
// FakeUpnpGateway: an Internet Gateway Device (root description, the
// WANIPConnection actions the mapper uses) on 127.0.0.1 at a port the system
// chose. FakeNatPmpGateway: a NAT-PMP gateway on 127.0.0.1:5351 (the
// protocol's fixed port: tests that use it hold the "natpmp_port" lock).
// Both can refuse, take ports, forget their mappings, say nothing at all,
// or answer nonsense.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fake_gateways {
class ServingThread;
}

struct FakeMapping {
    std::string client;
    int internalPort = 0;
    int externalPort = 0;
    std::uint32_t lease = 0;
};

class FakeUpnpGateway {
public:
    // Version 2 gateways offer a free port (AddAnyPortMapping); version 1
    // ones only refuse a taken one.
    explicit FakeUpnpGateway(int igdVersion = 2);
    ~FakeUpnpGateway();
    FakeUpnpGateway(const FakeUpnpGateway&) = delete;
    FakeUpnpGateway& operator=(const FakeUpnpGateway&) = delete;

    // The root description's address.
    std::string Url() const;

    struct Behaviour {
        std::string externalAddress = "198.51.100.20";
        bool connected = true;
        int refuseWith = 0;          // an error code for every AddPortMapping
        std::set<int> takenPorts;    // held by another machine
        int offeredPort = 40001;     // what AddAnyPortMapping offers
        std::string offeredPortText; // sent instead, when not empty
        bool silent = false;         // takes connections, never answers
        bool permanentOnly = false;  // refuses leases other than 0 (725)
    };
    // Changes what the gateway does from the next request on.
    void Set(const std::function<void(Behaviour&)>& change);
    // Drops every mapping (as a restarted gateway does).
    void Forget();

    std::map<int, FakeMapping> Mappings() const;
    int AddCount() const;    // AddPortMapping and AddAnyPortMapping asked
    int DeleteCount() const; // DeletePortMapping asked

    struct State; // shared with the serving thread

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<fake_gateways::ServingThread> m_thread;
    std::shared_ptr<std::vector<int>> m_held;
    int m_port = 0;
};

class FakeNatPmpGateway {
public:
    FakeNatPmpGateway();
    ~FakeNatPmpGateway();
    FakeNatPmpGateway(const FakeNatPmpGateway&) = delete;
    FakeNatPmpGateway& operator=(const FakeNatPmpGateway&) = delete;

    // False when 127.0.0.1:5351 could not be bound.
    bool IsServing() const { return m_port != 0; }

    struct Behaviour {
        std::string externalAddress = "198.51.100.30";
        std::uint32_t epoch = 10000;       // seconds since the gateway started
        std::uint32_t grantedLifetime = 0; // 0: as asked
        int refuseWith = 0;                // a result code for mapping requests
        std::set<int> takenPorts;          // a taken port is mapped to takenPort + 1000
        bool silent = false;
        // Every answer to an outside-address request is sent twice, as a
        // gateway does that answers a request and then its resending.
        bool addressAnswersTwice = false;
    };
    void Set(const std::function<void(Behaviour&)>& change);
    // Drops every mapping and starts its epoch again (a restart).
    void Restart();

    std::map<int, FakeMapping> Mappings() const; // by internal port
    int MapCount() const;                        // mapping requests with a lifetime
    int UnmapCount() const;                      // with lifetime 0

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<fake_gateways::ServingThread> m_thread;
    int m_port = 0;
};
