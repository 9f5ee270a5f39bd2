/*
 * Builds invitation links for this node and acts on links it receives. NodeLink picks the address
 * to advertise, FileLink adds one shared file to it, and Register finds or adds the linked node
 * among the registered ones. Fetch queues a file link until that node's list arrives. ListArrived
 * then looks the file up in the search results, starts its download and reports each outcome
 * through onFileLinkDone.
 */
#include "app/LinkActions.h"

#include "app/CListActions.h"
#include "app/CNodeListActions.h"
#include "app/LocalAddresses.h"
#include "app/SearchRow.h"
#include "manage/CNode.h"
#include "store/ListRow.h"
#include "store/TextUtil.h"

std::optional<LinkActions::OwnLink> LinkActions::NodeLink() const {
    CIniFileData& ini = m_node.theIniFileData;
    const int port = ini.Server().GetFilePort(); // 0 for a port-0 node
    // No link is made when Port0 is set or there is no file port to reach.
    if (ini.Server().GetPort0() != 0 || port <= 0)
        return std::nullopt;
    OwnLink own;
    own.link.nickname = ini.Server().GetNickName();
    const reach::MappingState& mapping = m_node.thePortMapper.State();
    // A working port mapping with a known external address wins, giving an Internet link on the
    // mapped port.
    if (mapping.phase == reach::MappingPhase::Mapped && !mapping.externalAddress.empty()) {
        own.link.host = mapping.externalAddress;
        own.link.port = mapping.externalPort;
        own.reach = Reach::Internet;
        return own;
    }
    own.link.port = port;
    const std::vector<LocalAddress> addresses = LocalAddresses();
    const LocalAddress* best = nullptr;
    // The first global IPv6 address is taken at once; otherwise the first address listed, of any
    // kind, is used.
    for (const LocalAddress& address : addresses) {
        if (address.kind == LocalAddress::Kind::GlobalIPv6) {
            best = &address;
            break;
        }
        if (!best)
            best = &address;
    }
    if (!best) {
        // With no local address at all, the link reaches only this machine.
        own.link.host = "127.0.0.1";
        own.reach = Reach::ThisMachine;
        return own;
    }
    own.link.host = best->address;
    own.reach = best->kind == LocalAddress::Kind::GlobalIPv6 ? Reach::Internet
                : best->kind == LocalAddress::Kind::Loopback ? Reach::ThisMachine
                                                             : Reach::LocalNetwork;
    return own;
}

std::optional<LinkActions::OwnLink> LinkActions::FileLink(std::size_t index) const {
    auto own = NodeLink();
    const CCSVServerFileList& list = m_node.theSharedFileList;
    // The list's first row is its header.
    if (!own || index + 1 >= list.size())
        return std::nullopt;
    const CStringArrayData& row = list[index + 1];
    own->link.hasFile = true;
    own->link.path = listrow::Get(row, listrow::kPath);
    own->link.size = ParseInt64(listrow::Get(row, listrow::kSize));
    return own;
}

ActionOutcome LinkActions::Register(const InvitationLink& link, std::size_t& index) {
    CCtrlMsgSockList& registered = m_node.theCtrlDownList;
    for (std::size_t i = 0; i < registered.GetSize(); ++i) {
        const CConnectIPData peer = registered.GetAt(i)->GetPeer();
        // Dead rows are passed over. The host is compared as text, so two spellings of one address
        // count as different nodes.
        if (registered.GetAt(i)->GetState() != kStateDead && peer.GetHost() == link.host &&
            peer.GetPort() == link.port) {
            index = i;
            return OutcomeCode::Done;
        }
    }
    ActionOutcome added = m_nodes.AddNode(link.host, link.port, link.nickname);
    if (!added.Succeeded())
        return added;
    // The new entry is taken to be the last row of the registered list.
    index = registered.GetSize() - 1;
    return OutcomeCode::Done;
}

ActionOutcome LinkActions::Fetch(const InvitationLink& link, CSearchActions::CacheChoice choice) {
    if (!link.hasFile)
        return OutcomeCode::NoSuchEntry;
    std::size_t index = 0;
    ActionOutcome registered = Register(link, index);
    if (!registered.Succeeded())
        return registered;
    m_waiting.push_back({link, link.host, choice});
    ActionOutcome asked = m_lists.RequestLists(NodeList::Registered, index);
    if (!asked.Succeeded()) {
        // The waiting entry is taken back if the request fails, so no file waits for a list that
        // was never asked for. Queued means the result comes later through onFileLinkDone.
        m_waiting.pop_back();
        return asked;
    }
    return OutcomeCode::Queued;
}

void LinkActions::ListArrived(const std::string& host) {
    std::vector<Waiting> ready;
    // Every entry for this host is moved out before any download starts or callback runs, so
    // m_waiting is not being walked while they do.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->host == host) {
            ready.push_back(std::move(*it));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const Waiting& waiting : ready) {
        // The outcome stays NotListed, with the path, when no complete row matches both path and
        // size.
        ActionOutcome outcome(OutcomeCode::NotListed, waiting.link.path);
        for (const CSearchActions::SearchHit& hit : m_search.ShowMatches("$$$" + host)) {
            // Only the row that matches is read whole (a list holds thousands).
            if (listrow::Get(*hit, listrow::kPath) != waiting.link.path ||
                ParseInt64(listrow::Get(*hit, listrow::kSize)) != waiting.link.size)
                continue;
            const SearchRow row = SearchRow::Parse(*hit);
            if (!row.complete)
                continue;
            // The first complete row that matches is downloaded directly, with the cache choice
            // that was given to Fetch.
            outcome = m_search.Download(row, CSearchActions::Way::Direct, waiting.choice);
            break;
        }
        if (onFileLinkDone)
            onFileLinkDone(waiting.link, outcome);
    }
}
