/*
 * Keeps the wishes and the keys of files already seen in memory, and writes them to Wish.txt and
 * WishSeen.txt after each change. ListArrived searches each fetched list it is handed. A match
 * that passes IsNew is remembered, kept in m_found and told through onFound, and with autoDownload
 * it is handed to CSearchActions::Download. The refresh timer starts a round over the registered
 * nodes, and AskNext asks one node at a time; the asked host's list arriving, or the node-wait
 * timer running out, moves the round on. FollowRefresh keeps the timer in step with the setting.
 */
#include "app/WishActions.h"

#include "app/CListActions.h"
#include "app/SearchRow.h"
#include "manage/CNode.h"
#include "platform/Timer.h"
#include "store/CCSVWriteHandle.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"

#include <algorithm>

namespace {

// What tells one shared file from another, across lists and restarts.
std::string SeenKey(const SearchRow& row) {
    // Tabs join the four parts so SaveSeen can split the key back into four CSV fields and Load
    // can rebuild it. The same nickname, port, path and size text is one file, whichever list
    // brings it.
    return row.nickname + '\t' + std::to_string(row.port) + '\t' + row.path + '\t' + row.sizeText;
}

} // namespace

// The refresh timer starts a round directly, while the node-wait timer posts to the mailbox, so a
// timed-out wait asks the next node from the event loop and not inside the timers' pass.
WishActions::WishActions(CNode& node, CSearchActions& search, CListActions& lists)
    : m_node(node), m_search(search), m_lists(lists),
      m_refresh(node.Timers().MakeTimer([this] { StartRound(); })),
      m_nodeWait(node.Timers().MakeTimer([this] { m_mailbox.Post([this] { AskNext(); }); })) {}

WishActions::~WishActions() = default;

void WishActions::Load() {
    m_wishes.clear();
    CCSVHandle wishes;
    if (wishes.Read(m_node.ProgramFolder() + "Wish.txt", CCSVHandle::kNoLimit)) {
        for (const CStringArrayData& row : wishes) {
            // Rows past the kMaxWishes-th kept one are read but dropped, so a longer Wish.txt
            // never goes beyond the cap.
            if (row.empty() || m_wishes.size() >= kMaxWishes)
                continue;
            const std::string keyword = CSearchActions::PrepareKeyword(row[0]);
            // The same checks as Add, applied to the prepared keyword, so a file edited by hand
            // brings in no wish Add would refuse; only a second field of exactly "1" turns
            // autoDownload on.
            if (HasControlCharacter(keyword) || CSearchActions::RuleOf(keyword).include.empty() ||
                keyword.rfind("$$$", 0) == 0)
                continue;
            m_wishes.push_back({keyword, row.size() > 1 && row[1] == "1"});
        }
    }
    m_seen.clear();
    m_seenOrder.clear();
    CCSVHandle seen;
    if (seen.Read(m_node.ProgramFolder() + "WishSeen.txt", CCSVHandle::kNoLimit)) {
        for (const CStringArrayData& row : seen) {
            // Only four-field rows rebuild a key; Remember drops repeats and keeps the last
            // kMaxSeen in file order.
            if (row.size() == 4)
                Remember(row[0] + '\t' + row[1] + '\t' + row[2] + '\t' + row[3]);
        }
    }
    FollowRefresh();
}

void WishActions::Stop() {
    m_refresh->Stop();
    m_nodeWait->Stop();
    // Zeroing the started minutes makes the next FollowRefresh start the timer again whenever the
    // setting is not 0.
    m_refreshMinutes = 0;
    m_round.reset();
}

void WishActions::Save() const {
    CCSVWriteHandle wishes;
    for (const Wish& wish : m_wishes)
        wishes.push_back(CStringArrayData{wish.keyword, wish.autoDownload ? "1" : "0"});
    wishes.WriteFile(m_node.ProgramFolder() + "Wish.txt");
}

void WishActions::SaveSeen() const {
    CCSVWriteHandle seen;
    for (const std::string& key : m_seenOrder) {
        CStringArrayData row;
        std::size_t from = 0;
        // At most three tabs are split on, so the fourth field takes the rest of the key.
        for (std::size_t at = key.find('\t'); row.size() < 3 && at != std::string::npos;
             at = key.find('\t', from)) {
            row.push_back(key.substr(from, at - from));
            from = at + 1;
        }
        row.push_back(key.substr(from));
        seen.push_back(std::move(row));
    }
    seen.WriteFile(m_node.ProgramFolder() + "WishSeen.txt");
}

ActionOutcome WishActions::Add(const std::string& typed, bool autoDownload) {
    if (HasControlCharacter(typed))
        return OutcomeCode::ControlCharacter;
    const std::string keyword = CSearchActions::PrepareKeyword(typed);
    if (keyword.rfind("$$$", 0) == 0 || CSearchActions::RuleOf(keyword).include.empty())
        return OutcomeCode::NoWishWords;
    // A keyword already held only has its autoDownload replaced, so a full list refuses only a new
    // keyword.
    if (const std::size_t at = Find(keyword); at != SIZE_MAX) {
        m_wishes[at].autoDownload = autoDownload;
    } else {
        if (m_wishes.size() >= kMaxWishes)
            return OutcomeCode::NoSuchEntry;
        m_wishes.push_back({keyword, autoDownload});
    }
    Save();
    return OutcomeCode::Done;
}

ActionOutcome WishActions::Remove(std::size_t index) {
    if (index >= m_wishes.size())
        return OutcomeCode::NoSuchEntry;
    // Later wishes move down by one, so indexes a front end holds shift after a removal.
    m_wishes.erase(m_wishes.begin() + static_cast<std::ptrdiff_t>(index));
    Save();
    return OutcomeCode::Done;
}

ActionOutcome WishActions::SetAutoDownload(std::size_t index, bool on) {
    if (index >= m_wishes.size())
        return OutcomeCode::NoSuchEntry;
    m_wishes[index].autoDownload = on;
    Save();
    return OutcomeCode::Done;
}

std::size_t WishActions::Find(const std::string& keyword) const {
    for (std::size_t i = 0; i < m_wishes.size(); ++i) {
        if (m_wishes[i].keyword == keyword)
            return i;
    }
    return SIZE_MAX;
}

void WishActions::Remember(const std::string& key) {
    // A key seen again keeps its first place in m_seenOrder and leaves as early. For example, with
    // 10000 keys held, the 10001st new one pushes out the oldest.
    if (!m_seen.insert(key).second)
        return;
    m_seenOrder.push_back(key);
    while (m_seenOrder.size() > kMaxSeen) {
        m_seen.erase(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
}

bool WishActions::IsNew(const SearchRow& row) const {
    // What a peer wrote is offered only when it can be kept as it came.
    if (HasControlCharacter(row.name) || HasControlCharacter(row.path) ||
        HasControlCharacter(row.nickname) || HasControlCharacter(row.sizeText))
        return false;
    if (m_seen.count(SeenKey(row)) != 0)
        return false;
    // A name that would leave a folder is never fetched.
    const std::optional<std::string> cachePath =
        CachePathForRow(m_node.ProgramFolder(), row.fields);
    // A file name that differs from the whole name means the name carries a folder part.
    if (!cachePath || GetPathFileName(row.name) != row.name)
        return false;
    // Finished already: the output folder holds a file of that name and size.
    std::string output = m_node.theIniFileData.Client().GetFolder();
    if (!output.empty() && output.back() != '/')
        output += '/';
    // Name and size must both match: a file of the same name but another size does not stop the
    // match.
    if (!output.empty() && FileSizeOf(output + row.name) == row.size)
        return false;
    // Fetched or waiting: a download of that file, or its unfinished cache.
    if (PathExists(*cachePath))
        return false;
    // A live download counts as the same file when it uses the same cache file, or when its item
    // name and size equal the row's. Dead data connections are passed over.
    for (const CBaseSockOpe* ope : m_node.theFileReceiveList) {
        const CBaseSock* data = ope->GetDataSock();
        if (!data || data->GetState() == kStateDead)
            continue;
        const CItemSockInfo& item = data->GetItemInfo();
        if (item.GetPath() == *cachePath ||
            (data->GetItemName() == row.name && item.GetSize() == row.size))
            return false;
    }
    return true;
}

void WishActions::ListArrived(const std::string& host,
                              const std::shared_ptr<const CCSVServerFileList::Received>& list) {
    if (list && !m_wishes.empty()) {
        bool remembered = false;
        // Each match is remembered at once, so a file matching two wishes is found only by the
        // earlier wish; IsNew refuses it for the later one.
        for (const Wish& wish : m_wishes) {
            const CSearchActions::WordRule rule = CSearchActions::RuleOf(wish.keyword);
            for (std::size_t i = 0; i < list->rows.size(); ++i) {
                if (!rule.Matches(list->LowerName(i)))
                    continue;
                const SearchRow row = SearchRow::Parse(list->rows[i]);
                if (!row.complete || !IsNew(row))
                    continue;
                Remember(SeenKey(row));
                remembered = true;
                Found found;
                found.id = m_nextId++;
                found.keyword = wish.keyword;
                found.row = CSearchActions::SearchHit(list, &list->rows[i]);
                found.autoDownload = wish.autoDownload;
                if (wish.autoDownload) {
                    // A peer that listens on port 0 cannot be connected to, so its file is asked
                    // for by up request.
                    const CSearchActions::Way way = row.port == 0 ? CSearchActions::Way::UpRequest
                                                                  : CSearchActions::Way::Direct;
                    found.outcome = m_search.Download(row, way, CSearchActions::CacheChoice::New);
                }
                m_found.push_back(found);
                while (m_found.size() > kMaxFound)
                    m_found.pop_front();
                if (onFound)
                    onFound(found);
            }
        }
        // WishSeen.txt is written once per list, and only when the list added keys.
        if (remembered)
            SaveSeen();
    }
    // Any call from the asked host moves the round on, even one with no list. Hosts are compared
    // without their port.
    if (m_round && host == m_asked)
        AskNext();
}

int WishActions::RefreshMinutes() const {
    return m_node.theIniFileData.Wish().GetRefreshMinutes();
}

void WishActions::SetRefreshMinutes(int minutes) {
    WishSetting& setting = m_node.theIniFileData.Wish();
    setting.SetRefreshMinutes(minutes);
    setting.Save();
    FollowRefresh();
}

void WishActions::FollowRefresh() {
    const int minutes = RefreshMinutes();
    // Nothing is done when the timer already runs for these minutes, or when both are 0. A stopped
    // timer with unchanged minutes is started again.
    if (minutes == m_refreshMinutes && (minutes == 0 || m_refresh->IsActive()))
        return;
    m_refreshMinutes = minutes;
    if (minutes == 0) {
        m_refresh->Stop();
        m_nodeWait->Stop();
        m_round.reset();
        return;
    }
    // Minutes become milliseconds: 30 gives 1,800,000.
    m_refresh->Start(static_cast<std::uint32_t>(minutes) * 60000U, true);
}

void WishActions::StartRound() {
    if (m_round)
        return; // the last round still goes on: no second one beside it
    std::vector<RoundNode> round;
    CCtrlMsgSockList& nodes = m_node.theCtrlDownList;
    for (std::size_t i = 0; i < nodes.GetSize(); ++i)
        round.push_back({nodes.GetAt(i)->GetPeer().GetHost(), nodes.GetAt(i)->GetPeer().GetPort()});
    // Reversed so that AskNext, which pops from the back, asks the nodes in their list order.
    std::reverse(round.begin(), round.end()); // taken from the back
    m_round = std::move(round);
    // From the event loop, as a fetch by hand: the connection is made with
    // the node's other timers and sockets where they stand, not in the
    // middle of a pass of its timers.
    m_mailbox.Post([this] { AskNext(); });
}

void WishActions::AskNext() {
    // The previous node's wait ends here, whether AskNext came from a list arriving or from the
    // timeout.
    m_nodeWait->Stop();
    m_asked.clear();
    while (m_round && !m_round->empty()) {
        const RoundNode next = m_round->back();
        m_round->pop_back();
        // Looked up again: the registered nodes may have changed meanwhile.
        CCtrlMsgSockList& nodes = m_node.theCtrlDownList;
        for (std::size_t i = 0; i < nodes.GetSize(); ++i) {
            const CConnectIPData peer = nodes.GetAt(i)->GetPeer();
            if (peer.GetHost() != next.host || peer.GetPort() != next.port)
                continue;
            // A node no longer registered is skipped, and one whose request fails is passed over,
            // so the next node is tried at once.
            if (m_lists.RequestLists(NodeList::Registered, i).Succeeded()) {
                m_asked = next.host;
                m_nodeWait->Start(kNodeWaitMs, false);
                return;
            }
            break;
        }
    }
    // No node is left to ask: the round ends and IsRefreshing turns false.
    m_round.reset();
    // What the round fetched replaced what earlier rounds had.
    m_lists.LetGoOlderIdleFetches();
}
