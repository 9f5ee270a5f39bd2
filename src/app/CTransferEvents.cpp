/*
 * Finds, at each Collect, what the node's transfer lists did since the previous look and turns it
 * into events for the user. The constructor runs the download and list passes once into a vector
 * it throws away, so the rows already there become the baseline. Collect then runs Downloads,
 * Folders and Lists in that order over one vector. Downloads and Lists learn of changes through
 * their row trackers. The told-once sets and the failure timers carry state from one call to the
 * next, and each is pruned at the end of its pass to what the rows still hold.
 */
#include "app/CTransferEvents.h"

#include "app/CListActions.h"
#include "manage/CNode.h"
#include "net/CBaseReceiveSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/Clock.h"
#include "protocol/ErrorCodes.h"
#include "store/FileUtil.h"

CTransferEvents::CTransferEvents(CNode& node, CListActions& lists) : m_node(node), m_lists(lists) {
    // The rows there now are the starting point: only what they do from now
    // on is news.
    std::vector<Event> none;
    Downloads(none);
    Lists(none);
}

std::vector<CTransferEvents::Event> CTransferEvents::Collect() {
    std::vector<Event> events;
    Downloads(events);
    Folders(events);
    Lists(events);
    return events;
}

namespace {

// A download stopped by an error of its own: closed (or never connected) with
// an error other than the user's disconnect, and not complete.
bool HasFailed(const CBaseSock& data) {
    const int state = data.GetState();
    const int error = data.GetError();
    return error != kErrNone && error != kErrUserDisconnect && !data.IsOpen() &&
           state != kStateComplete && state != kStateDead;
}

} // namespace

// Makes two passes over the download rows. The first counts, per cache file path, the lines still
// fetching it, leaving out complete, incomplete, dead and failed lines. The second decides what to
// tell for each row, so a failure is held back while any other line on the same file is working.
void CTransferEvents::Downloads(std::vector<Event>& events) {
    const std::uint32_t now = platform::timeGetTime();
    // The lines still working on each file.
    std::map<std::string, int> working;
    for (CBaseSockOpe* ope : m_node.theFileReceiveList) {
        CBaseSock* data = ope->GetDataSock();
        if (!data)
            continue;
        const int state = data->GetState();
        if (state != kStateComplete && state != kStateIncomplete && state != kStateDead &&
            !HasFailed(*data))
            ++working[data->GetItemInfo().GetPath()];
    }
    std::set<std::string> held;
    std::set<std::uint64_t> failingNow;
    for (CBaseSockOpe* ope : m_node.theFileReceiveList) {
        CBaseSock* data = ope->GetDataSock();
        if (!data)
            continue;
        const std::string& cache = data->GetItemInfo().GetPath();
        held.insert(cache);
        const std::uint64_t id = data->GetId();
        const int state = data->GetState();
        const int error = data->GetError();
        const bool failed = HasFailed(*data);
        const auto change = m_downloads.See(id, state, error);
        // A reported change of state or error restarts the failure clock: the entry is dropped
        // and, if the row is failed now, set again to now. The settle time therefore counts from
        // the latest change.
        if (change) {
            m_failing.erase(id);
            if (failed)
                m_failing.emplace(id, now);
        }
        if (failed)
            failingNow.insert(id);
        // A completion is told only when the row is new or has just moved into the complete state.
        // The insert into m_toldComplete, keyed by cache path, makes several lines finishing one
        // file give a single event.
        if (change && state == kStateComplete && (change->isNew || change->stateBefore != state)) {
            // Several lines on one file complete together: one event.
            if (m_toldComplete.insert(cache).second)
                events.push_back({Kind::DownloadCompleted, data->GetItemName(),
                                  data->GetDisplayName(), OutputFolderOf(*data), 0});
            continue;
        }
        auto pending = m_failing.find(id);
        // Unsigned subtraction keeps the age right across a wrap of the clock. Example: a row
        // first seen failed at 1000 and looked at at 2000 gives 1000 < 1500, so it waits; a look
        // at 2600 gives 1600, and it goes on.
        if (pending == m_failing.end() || now - pending->second < kSettleMs)
            continue;
        // Failed for good: told unless another line still fetches the file
        // or it is complete already.
        m_failing.erase(pending);
        // The entry is already erased, so a failure passed over here is not told later unless a
        // new change sets the clock again.
        if (working.count(cache) || m_toldComplete.count(cache))
            continue;
        const CBaseSockOpe* operation = data->GetOperation();
        // The full path is read only from receiving lines and only for a full disk, the one case
        // errorPath carries.
        const auto* receiver = dynamic_cast<const CBaseReceiveSock*>(data);
        events.push_back({Kind::DownloadFailed,
                          data->GetItemName(),
                          data->GetDisplayName(),
                          {},
                          0,
                          static_cast<ErrorCode>(data->GetError()),
                          static_cast<ErrorCode>(operation ? operation->GetFallbackReason() : 0),
                          receiver && data->GetError() == kErrDiskFull ? receiver->GetFullPath()
                                                                       : std::string()});
    }
    m_downloads.Sweep();
    // Pruning to paths some row still holds lets a file that is dropped from the list and fetched
    // again later be told again. m_failing keeps only ids seen failed on this pass, so a line that
    // recovers or leaves loses its clock.
    std::erase_if(m_toldComplete, [&](const std::string& path) { return !held.count(path); });
    std::erase_if(m_failing, [&](const auto& entry) { return !failingNow.count(entry.first); });
}

std::string CTransferEvents::OutputFolderOf(const CBaseSock& data) const {
    std::string output = m_node.theIniFileData.Client().GetFolder();
    const auto* receiver = dynamic_cast<const CBaseReceiveSock*>(&data);
    if (!receiver || receiver->GetDestination().empty())
        return output;
    // A file of a folder download lies in its folder under the output folder.
    return TrimSeparators(output) + "/" + receiver->GetDestination();
}

// Groups the download rows that have a destination by its first segment; for example, destinations
// "Album/disc1" and "Album/disc2" both count toward folder "Album". The folder is complete when
// every such row is complete.
void CTransferEvents::Folders(std::vector<Event>& events) {
    struct Tally {
        int files = 0;
        int complete = 0;
    };
    std::map<std::string, Tally> folders;
    // The map sorts by name, so this vector keeps the order in which names were first met in the
    // list, and events come out in that order.
    std::vector<std::string> order;
    for (CBaseSockOpe* ope : m_node.theFileReceiveList) {
        const auto* receiver = dynamic_cast<const CBaseReceiveSock*>(ope->GetDataSock());
        if (!receiver || receiver->GetDestination().empty())
            continue;
        const std::string& destination = receiver->GetDestination();
        const std::string name = destination.substr(0, destination.find('/'));
        auto [it, added] = folders.try_emplace(name);
        if (added)
            order.push_back(name);
        ++it->second.files;
        if (receiver->GetState() == kStateComplete)
            ++it->second.complete;
    }
    const std::string output = TrimSeparators(m_node.theIniFileData.Client().GetFolder());
    for (const std::string& name : order) {
        const Tally& tally = folders[name];
        if (tally.complete == tally.files && m_toldFolders.insert(name).second)
            events.push_back({Kind::FolderCompleted, name, {}, output + "/" + name, tally.files});
    }
    // Names that no row goes to any more are forgotten, so a later download of the same folder is
    // told again.
    std::erase_if(m_toldFolders, [&](const std::string& name) { return !folders.count(name); });
}

void CTransferEvents::Lists(std::vector<Event>& events) {
    for (CBaseSockOpe* ope : m_node.theListReceiveList) {
        auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
        if (!receiver)
            continue;
        // A list is news once, when it has been loaded (a fetch loads what
        // it received when it ends).
        const bool loaded = receiver->IsListLoaded() && receiver->GetReceived();
        // The tracker sees the loaded flag as a 0/1 state, so a change is reported when a row
        // appears or when it turns loaded.
        const auto change = m_fetched.See(receiver->GetId(), loaded ? 1 : 0, 0);
        // Only a change to loaded counts, and only when TakeRequest accepts the peer's host. The
        // event's files count is the size of the received node list.
        if (!change || !loaded || !m_lists.TakeRequest(receiver->GetPeer().GetHost()))
            continue;
        events.push_back({Kind::ListArrived,
                          {},
                          receiver->GetDisplayName(),
                          {},
                          static_cast<int>(receiver->GetNodeList().size())});
    }
    m_fetched.Sweep();
}
