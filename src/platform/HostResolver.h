#pragma once
// Name lookups that never stall the engine thread: a lookup runs elsewhere
// and its answer comes back as a call on the thread that asked, from its
// event loop.
//
// LookupAll starts looking up `name` (CP932) and returns the pending lookup.
// `done` runs later, at most once, on the asking thread and never from
// inside LookupAll, with the name's addresses (dotted IPv4 and IPv6 text, in
// the order the system prefers them), or none. Lookup is the same with only
// the first address (an empty string when there is none). Destroying the pending lookup (which
// `done` itself may do) drops its answer: `done` does not run after that. Null means the name
// cannot be looked up at all; `done` never runs then.
//
// SystemResolver asks the system (Qt's lookup threads). ManualResolver is for
// tests: it answers from a table of its own, and can hold its answers back
// until the test releases them, so a test can keep a lookup pending as long as
// it likes without touching the network.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace platform {

struct LookupState; // what a pending lookup and its answer share

class HostLookup {
public:
    virtual ~HostLookup() = default;
};

class HostResolver {
public:
    using Done = std::function<void(const std::string& address)>;
    using DoneAll = std::function<void(const std::vector<std::string>& addresses)>;
    virtual ~HostResolver() = default;
    virtual std::unique_ptr<HostLookup> LookupAll(const std::string& name, DoneAll done) = 0;
    std::unique_ptr<HostLookup> Lookup(const std::string& name, Done done);
};

class SystemResolver final : public HostResolver {
public:
    SystemResolver();
    ~SystemResolver() override;
    SystemResolver(const SystemResolver&) = delete;
    SystemResolver& operator=(const SystemResolver&) = delete;

    std::unique_ptr<HostLookup> LookupAll(const std::string& name, DoneAll done) override;

private:
    std::unique_ptr<QObject> m_context; // answers die with the resolver
};

class ManualResolver final : public HostResolver {
public:
    ManualResolver();
    ~ManualResolver() override;
    ManualResolver(const ManualResolver&) = delete;
    ManualResolver& operator=(const ManualResolver&) = delete;

    std::unique_ptr<HostLookup> LookupAll(const std::string& name, DoneAll done) override;

    // `name` looks up to `address`; every other name has none.
    void Add(const std::string& name, const std::string& address);
    // `name` looks up to these addresses, in this order.
    void Add(const std::string& name, const std::vector<std::string>& addresses);
    // While held, answers wait for Release; otherwise each comes on the next
    // turn of the event loop.
    void Hold(bool on) { m_held = on; }
    // Sends the answers held back so far (they arrive from the event loop).
    void Release();
    // Lookups asked for and not answered (or dropped) yet.
    int CountPending() const;

private:
    void Answer(const std::shared_ptr<LookupState>& state);

    std::unique_ptr<QObject> m_context;
    std::map<std::string, std::vector<std::string>> m_table;
    std::vector<std::shared_ptr<LookupState>> m_asked;   // every lookup not answered yet
    std::vector<std::shared_ptr<LookupState>> m_waiting; // held back
    bool m_held = false;
};

} // namespace platform
