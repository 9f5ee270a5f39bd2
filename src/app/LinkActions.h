#pragma once
// Invitation links as the front ends use them: this node's own link (and
// one for each of its shared files) to hand to others, and a link someone
// handed over, opened only once the user agreed: the node it names is
// registered, and for a file link its list is asked for and, once it has
// arrived, the file downloaded when the list holds it with that size.
//
// Which address a link of this node names: the gateway's outside address
// when the home router maps the port, else a global IPv6 address, else an
// address of the local network (only machines of the same network can use
// that one: Reach says so, for the front end to warn).
#include "app/ActionOutcome.h"
#include "app/CSearchActions.h"
#include "app/InvitationLink.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CNode;
class CNodeListActions;
class CListActions;

class LinkActions {
public:
    enum class Reach {
        Internet,     // the gateway's outside address, or a global IPv6 address
        LocalNetwork, // an address of the local network only
        ThisMachine,  // no other address than the loopback one
    };
    struct OwnLink {
        InvitationLink link;
        Reach reach = Reach::LocalNetwork;
    };

    LinkActions(CNode& node, CNodeListActions& nodes, CListActions& lists, CSearchActions& search)
        : m_node(node), m_nodes(nodes), m_lists(lists), m_search(search) {}

    // This node's link; nothing for a node that cannot be reached (port 0).
    std::optional<OwnLink> NodeLink() const;
    // The link of row `index` of this node's shared files (NodeViews's
    // SharedFiles); nothing when there is no such row or no node link.
    std::optional<OwnLink> FileLink(std::size_t index) const;

    // Registers the node `link` names, unless a registered node has its host
    // and port already; `index` is its row among the registered nodes.
    [[nodiscard]] ActionOutcome Register(const InvitationLink& link, std::size_t& index);
    // A file link: registers its node, asks it for its lists, and downloads
    // the file once its list arrived (`choice` for an unfinished file of the
    // same name and size). Queued: waiting for the list.
    [[nodiscard]] ActionOutcome Fetch(const InvitationLink& link,
                                      CSearchActions::CacheChoice choice);
    // The list of `host` arrived (the node calls this): the file links that
    // waited for it go on. Each ends with onFileLinkDone: Queued (the
    // download is registered), NotListed, ResumeChoiceNeeded, or why not.
    void ListArrived(const std::string& host);
    std::function<void(const InvitationLink& link, const ActionOutcome& outcome)> onFileLinkDone;

private:
    struct Waiting {
        InvitationLink link;
        std::string host; // the registered node's host the list comes from
        CSearchActions::CacheChoice choice;
    };

    CNode& m_node;
    CNodeListActions& m_nodes;
    CListActions& m_lists;
    CSearchActions& m_search;
    std::vector<Waiting> m_waiting;
};
