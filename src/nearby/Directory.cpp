/*
 * Keeps each service's sightings in a map keyed by instance name. Resolve checks a sighting and
 * stores it, Remove drops one, and both pass through Update. Update rebuilds the node from all the
 * service's sightings and compares it with the node shown before, which yields a Found, Lost or
 * Changed outcome. A service is erased once its last sighting is gone.
 */
#include "nearby/Directory.h"

#include <algorithm>
#include <tuple>

namespace nearby {

// A name already kept always has room, so its sightings can still change at the cap; a new name
// has room only while fewer than kMaxServices are kept.
bool Directory::HasRoomFor(const std::string& name) const {
    return m_services.count(name) != 0 || m_services.size() < kMaxServices;
}

Directory::Outcome Directory::Resolve(const SightingKey& key, const Resolved& resolved,
                                      const std::string& ownName) {
    // This node's own announcement is ignored before any check, so it is never counted as refused.
    if (!ownName.empty() && key.name == ownName)
        return {};
    Checked checked = Check(resolved);
    // A refused sighting, or one whose resolved name differs from the name it was browsed under,
    // removes any earlier sighting at that key. A node lost that way comes back as Lost with the
    // refusal attached.
    if (checked.refusal != Refusal::None || resolved.name != key.name) {
        ++m_refused;
        Outcome outcome = Remove(key);
        outcome.refusal = checked.refusal != Refusal::None ? checked.refusal : Refusal::BadName;
        return outcome;
    }
    // Past the limits a sighting is dropped with Change::None and is not counted as refused.
    if (!HasRoomFor(key.name))
        return {};
    Service& service = m_services[key.name];
    auto it = service.sightings.find(key);
    // An existing key is always overwritten, even when the service already holds kMaxSightings
    // sightings.
    if (it == service.sightings.end() && service.sightings.size() >= kMaxSightings)
        return {};
    service.sightings[key] = Sighting{resolved, std::move(checked)};
    return Update(key.name);
}

Directory::Outcome Directory::Remove(const SightingKey& key) {
    auto it = m_services.find(key.name);
    if (it == m_services.end() || it->second.sightings.erase(key) == 0)
        return {};
    return Update(key.name);
}

Directory::Outcome Directory::Update(const std::string& name) {
    auto it = m_services.find(name);
    Service& service = it->second;
    std::vector<Address> addresses;
    for (const auto& [key, sighting] : service.sightings)
        addresses.push_back(sighting.resolved.address);
    std::optional<Node> now;
    if (const auto host = ChooseAddress(addresses)) {
        // The node's port, nickname and version from the sighting whose
        // address was chosen.
        for (const auto& [key, sighting] : service.sightings) {
            const Address& a = sighting.resolved.address;
            // ChooseAddress may add "%interface" to a link-local address, so a prefix match is
            // needed: host "fe80::1%eth0" matches the sighting "fe80::1".
            if (*host == a.text || host->rfind(a.text + "%", 0) == 0) {
                now = Node{name, sighting.checked.nickname, *host, sighting.resolved.port,
                           sighting.checked.version};
                break;
            }
        }
    }
    Outcome outcome;
    if (now && !service.node)
        outcome = {Change::Found, *now, Refusal::None};
    else if (!now && service.node)
        outcome = {Change::Lost, *service.node, Refusal::None};
    else if (now && *now != *service.node)
        outcome = {Change::Changed, *now, Refusal::None};
    service.node = now;
    // The service is erased only after the outcome is built, so a Lost outcome still carries the
    // old node.
    if (service.sightings.empty())
        m_services.erase(it);
    return outcome;
}

std::vector<Node> Directory::Clear() {
    std::vector<Node> lost = Nodes();
    m_services.clear();
    return lost;
}

std::vector<Node> Directory::Nodes() const {
    std::vector<Node> nodes;
    for (const auto& [name, service] : m_services) {
        if (service.node)
            nodes.push_back(*service.node);
    }
    // std::tie orders by nickname first, so two nodes with the same nickname are ordered by their
    // unique instance names.
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
        return std::tie(a.nickname, a.name) < std::tie(b.nickname, b.name);
    });
    return nodes;
}

std::optional<Node> Directory::Find(const std::string& name) const {
    auto it = m_services.find(name);
    if (it == m_services.end() || !it->second.node)
        return std::nullopt;
    return it->second.node;
}

} // namespace nearby
