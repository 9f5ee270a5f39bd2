/*
 * Remembers the state and error per row id and sets a present flag on each id seen. Sweep forgets
 * the ids that were not seen since the last sweep.
 */
#include "app/CRowTracker.h"

std::optional<CRowTracker::Change> CRowTracker::See(std::uint64_t id, int state, int error) {
    auto [it, isNew] = m_seen.try_emplace(id, Seen{state, error, true});
    Seen& seen = it->second;
    seen.present = true;
    if (isNew)
        return Change{true, 0, 0};
    if (seen.state == state && seen.error == error)
        return std::nullopt;
    Change change{false, seen.state, seen.error};
    seen.state = state;
    seen.error = error;
    return change;
}

// Example: id 7 is seen in one look but not in the next; the next Sweep returns 7 and drops it.
std::vector<std::uint64_t> CRowTracker::Sweep() {
    std::vector<std::uint64_t> gone;
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (it->second.present) {
            it->second.present = false;
            ++it;
        } else {
            gone.push_back(it->first);
            it = m_seen.erase(it);
        }
    }
    return gone;
}
