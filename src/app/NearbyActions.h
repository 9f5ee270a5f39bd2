#pragma once
// The nodes nearby: this node announced on the local network through its
// DNS-SD responder while it listens, and the other nodes the responder
// sees, for the user to register. Nothing here connects to, registers or
// fetches from a node nearby by itself; the user registers one through the
// same road as an invitation link (LinkOf, then LinkActions::Register).
//
// Announcing follows the node after each once-a-second pass (Follow): it
// holds while the node listens on a port other than 0 and the setting is on
// (Setting.ini, TOVREL_NEARBY ANNOUNCE, on by default), under the node's
// nickname; a change of any of these renews or withdraws it within a second.
#include "app/InvitationLink.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CNode;
namespace nearby {
class Directory;
class Responder;
struct Node;
} // namespace nearby

struct NearbyRow {
    std::size_t index = 0;
    std::string name;     // the announced instance name (UTF-8)
    std::string nickname; // CP932, as every other nickname the views give
    std::string host;     // the address to connect to
    int port = 0;
    std::string version;     // the protocol version it announced
    bool registered = false; // a registered node has this host and port
};

enum class NearbyState {
    Off,         // no responder given (tests; never in a program)
    Starting,    // asked, no answer yet
    Running,     // announcing and browsing
    Unavailable, // no responder: UnavailableReason says why
};

class NearbyActions {
public:
    explicit NearbyActions(CNode& node);
    ~NearbyActions();
    NearbyActions(const NearbyActions&) = delete;
    NearbyActions& operator=(const NearbyActions&) = delete;

    // The responder this node announces itself and looks through (the
    // program's: the desktop's avahi-daemon), asked from Start on. Without
    // one nothing is seen; giving none withdraws the announcement.
    void UseResponder(std::unique_ptr<nearby::Responder> responder);
    // Starts the responder given; the first Follow does.
    void Start();
    // Lets the responder go: the announcement is withdrawn and nothing more
    // is seen (CNodeActions::Stop does).
    void Stop();
    // Brings the announcement in line with the node (see above), after each
    // of the engine's once-a-second passes.
    void Follow();

    std::vector<NearbyRow> Rows() const;
    NearbyState State() const { return m_state; }
    // Why the responder is unavailable (English, from the responder).
    const std::string& UnavailableReason() const { return m_reason; }
    // The name this node is announced under now; empty when it is not.
    std::string AnnouncedName() const;

    // The announce setting, stored at once.
    bool IsAnnouncing() const;
    void SetAnnouncing(bool on);

    // Row `index` as an invitation link, for the user to confirm and
    // register; nothing when there is no such row.
    std::optional<InvitationLink> LinkOf(std::size_t index) const;

    // What the host hears as it happens: a node came or went, the responder
    // became unavailable (once each time) or available again.
    struct Events {
        std::function<void(const NearbyRow& row, bool found)> changed;
        std::function<void(NearbyState state, const std::string& reason)> state;
    };
    void SetEvents(Events events) { m_events = std::move(events); }

private:
    NearbyRow RowOf(const nearby::Node& node) const;
    void Changed(const nearby::Node& node, bool found);

    CNode& m_node;
    std::unique_ptr<nearby::Directory> m_directory;
    std::unique_ptr<nearby::Responder> m_responder;
    NearbyState m_state = NearbyState::Off;
    bool m_started = false;
    std::string m_reason;
    Events m_events;
};
