#pragma once
// The nodes nearby as the responder reported them. A service is seen once
// per interface and protocol it answered on; each sighting is kept under its
// key, and the node shown for a service is made from all of them (the
// address by ChooseAddress). Bounded: at most kMaxServices services and
// kMaxSightings sightings of each; what comes beyond is not kept, whatever
// the network sends.
#include "nearby/Service.h"

#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nearby {

// Where the responder saw a service: the interface, the protocol and the
// instance name.
struct SightingKey {
    int interfaceIndex = 0;
    int protocol = 0;
    std::string name;
    auto operator<=>(const SightingKey&) const = default;
};

struct Node {
    std::string name;     // the instance name (UTF-8)
    std::string nickname; // UTF-8
    std::string host;     // the address to connect to
    int port = 0;
    std::string version;
    bool operator==(const Node&) const = default;
};

class Directory {
public:
    static constexpr std::size_t kMaxServices = 256;
    static constexpr std::size_t kMaxSightings = 16;

    enum class Change { None, Found, Lost, Changed };
    struct Outcome {
        Change change = Change::None;
        Node node; // the node found, changed or lost
        Refusal refusal = Refusal::None;
    };

    // A sighting resolved. A refused one counts as gone. A service named
    // `ownName` is this node's own and never kept.
    Outcome Resolve(const SightingKey& key, const Resolved& resolved, const std::string& ownName);
    // A sighting ended.
    Outcome Remove(const SightingKey& key);
    // The responder went away: every node is lost, returned in their order.
    std::vector<Node> Clear();

    // The nodes nearby, by nickname and then instance name.
    std::vector<Node> Nodes() const;
    std::optional<Node> Find(const std::string& name) const;
    // Whether a new service of this name would be kept.
    bool HasRoomFor(const std::string& name) const;
    std::size_t Refused() const { return m_refused; }

private:
    struct Sighting {
        Resolved resolved;
        Checked checked;
    };
    struct Service {
        std::map<SightingKey, Sighting> sightings;
        std::optional<Node> node;
    };
    Outcome Update(const std::string& name);

    std::map<std::string, Service> m_services;
    std::size_t m_refused = 0;
};

} // namespace nearby
