/*
 * Both resolvers give each lookup a shared LookupState holding the name and the callback. One
 * reference goes with the answer and another into the DroppableLookup returned to the caller. The
 * answer reaches the state through Deliver, which runs the callback only if the lookup was not
 * dropped, and takes the callback out first so that it runs once. SystemResolver answers from a
 * QHostInfo callback. ManualResolver posts its table's answer onto the event loop, either at once
 * or on Release.
 */
#include "platform/HostResolver.h"

#include "platform/CodePage.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <algorithm>

namespace platform {

// What a pending lookup and the answer on its way share: the answer finds
// out here whether the asker still waits.
struct LookupState {
    std::string name;
    HostResolver::DoneAll done;
    bool dropped = false;

    void Deliver(const std::vector<std::string>& addresses) {
        if (dropped || !done)
            return;
        // The asker may drop the lookup from inside `done`: run it from here.
        HostResolver::DoneAll call = std::move(done);
        done = nullptr;
        call(addresses);
    }
};

namespace {

using State = LookupState;

// The asker's hold on a lookup of either resolver: dropping it silences the
// answer. A system lookup runs on and its answer is ignored; it is not
// aborted, since Qt's abortHostLookup leaks the answer's function object.
class DroppableLookup final : public HostLookup {
public:
    explicit DroppableLookup(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    // The answer's capture keeps the state alive beyond this object, so only the flag is set here,
    // and the pending answer sees it.
    ~DroppableLookup() override { m_state->dropped = true; }
    DroppableLookup(const DroppableLookup&) = delete;
    DroppableLookup& operator=(const DroppableLookup&) = delete;

private:
    std::shared_ptr<State> m_state;
};

} // namespace

std::unique_ptr<HostLookup> HostResolver::Lookup(const std::string& name, Done done) {
    return LookupAll(name, [done = std::move(done)](const std::vector<std::string>& addresses) {
        done(addresses.empty() ? std::string() : addresses.front());
    });
}

SystemResolver::SystemResolver() : m_context(std::make_unique<QObject>()) {}

SystemResolver::~SystemResolver() = default;

std::unique_ptr<HostLookup> SystemResolver::LookupAll(const std::string& name, DoneAll done) {
    auto native = Cp932ToUtf8(name);
    if (!native || native->empty())
        return nullptr;
    auto state = std::make_shared<State>();
    state->name = name;
    state->done = std::move(done);
    QHostInfo::lookupHost(
        QString::fromStdString(*native), m_context.get(), [state](const QHostInfo& info) {
            std::vector<std::string> addresses;
            for (const QHostAddress& a : info.addresses()) {
                // IPv4 addresses are kept, and IPv6 ones only without a scope ID, which leaves out
                // link-local addresses that need an interface.
                if (a.protocol() == QAbstractSocket::IPv4Protocol ||
                    (a.protocol() == QAbstractSocket::IPv6Protocol && a.scopeId().isEmpty()))
                    addresses.push_back(a.toString().toStdString());
            }
            state->Deliver(addresses);
        });
    return std::make_unique<DroppableLookup>(std::move(state));
}

ManualResolver::ManualResolver() : m_context(std::make_unique<QObject>()) {}

ManualResolver::~ManualResolver() = default;

std::unique_ptr<HostLookup> ManualResolver::LookupAll(const std::string& name, DoneAll done) {
    if (name.empty())
        return nullptr;
    auto state = std::make_shared<State>();
    state->name = name;
    state->done = std::move(done);
    // Answered and dropped lookups are pruned on each new request, so m_asked does not grow with
    // finished lookups.
    std::erase_if(m_asked, [](const auto& s) { return s->dropped || !s->done; });
    m_asked.push_back(state);
    // The hold is read when the lookup is asked for: a lookup asked while held waits in m_waiting
    // until Release, even if Hold(false) comes first.
    if (m_held)
        m_waiting.push_back(state);
    else
        Answer(state);
    return std::make_unique<DroppableLookup>(std::move(state));
}

void ManualResolver::Add(const std::string& name, const std::string& address) {
    m_table[name] = {address};
}

void ManualResolver::Add(const std::string& name, const std::vector<std::string>& addresses) {
    m_table[name] = addresses;
}

void ManualResolver::Release() {
    for (const auto& state : std::exchange(m_waiting, {}))
        Answer(state);
}

int ManualResolver::CountPending() const {
    return static_cast<int>(std::count_if(m_asked.begin(), m_asked.end(),
                                          [](const auto& s) { return !s->dropped && s->done; }));
}

void ManualResolver::Answer(const std::shared_ptr<State>& state) {
    // The table is read when the answer is made, so names added before Release count for held
    // lookups; an unknown name gets an empty list.
    auto found = m_table.find(state->name);
    std::vector<std::string> addresses;
    if (found != m_table.end())
        addresses = found->second;
    QMetaObject::invokeMethod(
        m_context.get(), [state, addresses] { state->Deliver(addresses); }, Qt::QueuedConnection);
}

} // namespace platform
