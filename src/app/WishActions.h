#pragma once
// The wishes: saved keywords that every fetched list is searched for as it
// arrives (a fetch by hand, or the refresh below), with the search's own
// word rule (CSearchActions::WordRule). A match is new when it was never
// seen before (the seen files survive a restart, the newest kMaxSeen of
// them), is not in the output folder (same name and size) and is not among
// the downloads; new matches are kept (the newest kMaxFound) and told
// through onFound, and a wish with `autoDownload` downloads them at once,
// each once.
//
// The refresh fetches the registered nodes' lists every REFRESH_MINUTES
// (Setting.ini, TOVREL_WISH; off by default, never more often than every
// 10 minutes), one node at a time: the next is asked when the last one's
// list arrived or kNodeWaitMs passed. The waits run on the node's timers.
//
// Wish.txt (CSV, in the data folder): keyword, auto ("1" or "0").
// WishSeen.txt (CSV): nickname, port, path, size of every file seen.
#include "app/ActionOutcome.h"
#include "app/CSearchActions.h"
#include "platform/EngineMailbox.h"
#include "store/CCSVServerFileList.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CNode;
class CListActions;
namespace platform {
class Timer;
}

class WishActions {
public:
    static constexpr std::size_t kMaxWishes = 100;
    static constexpr std::size_t kMaxSeen = 10000;
    static constexpr std::size_t kMaxFound = 200;
    // How long the refresh waits for one node's list before it asks the next.
    static constexpr std::uint32_t kNodeWaitMs = 120000;

    struct Wish {
        std::string keyword; // prepared (CSearchActions::PrepareKeyword), CP932
        bool autoDownload = false;
    };
    // A new match of a wish.
    struct Found {
        std::uint64_t id = 0; // never used again
        std::string keyword;  // the wish's
        CSearchActions::SearchHit row;
        bool autoDownload = false;
        // With autoDownload: what the download came to (Queued when it went).
        ActionOutcome outcome;
    };

    WishActions(CNode& node, CSearchActions& search, CListActions& lists);
    ~WishActions();
    WishActions(const WishActions&) = delete;
    WishActions& operator=(const WishActions&) = delete;

    // Reads Wish.txt and WishSeen.txt again, and follows the refresh setting.
    void Load();
    // Ends the refresh.
    void Stop();

    const std::vector<Wish>& Wishes() const { return m_wishes; }
    // A wish of what was typed (prepared as a search keyword); NoWishWords
    // when it holds no word to look for ("$$$" and words shorter than 2
    // bytes are none), ControlCharacter, or NoSuchEntry when kMaxWishes are
    // held. Wish.txt is written at once.
    [[nodiscard]] ActionOutcome Add(const std::string& typed, bool autoDownload);
    [[nodiscard]] ActionOutcome Remove(std::size_t index);
    [[nodiscard]] ActionOutcome SetAutoDownload(std::size_t index, bool on);
    // The index of the wish with this prepared keyword, or SIZE_MAX.
    std::size_t Find(const std::string& keyword) const;

    // The new matches found so far, oldest first.
    const std::deque<Found>& FoundRows() const { return m_found; }
    void ClearFound() { m_found.clear(); }

    // A fetched list has arrived: searched for every wish.
    void ListArrived(const std::string& host,
                     const std::shared_ptr<const CCSVServerFileList::Received>& list);

    int RefreshMinutes() const;
    // 0: off; otherwise at least 10 (stored at once).
    void SetRefreshMinutes(int minutes);
    // Starts, moves or ends the refresh as the setting says now (cheap when
    // it says what it did; every once-a-second pass runs it).
    void FollowRefresh();
    // A refresh round goes on now.
    bool IsRefreshing() const { return m_round.has_value(); }

    // A new match (after its download was asked for, with autoDownload).
    std::function<void(const Found&)> onFound;

private:
    void Save() const;
    void SaveSeen() const;
    bool IsNew(const SearchRow& row) const;
    void Remember(const std::string& key);
    void StartRound();
    void AskNext();

    CNode& m_node;
    CSearchActions& m_search;
    CListActions& m_lists;
    std::vector<Wish> m_wishes;
    std::deque<std::string> m_seenOrder;
    std::set<std::string> m_seen;
    std::deque<Found> m_found;
    std::uint64_t m_nextId = 1;
    platform::EngineMailbox m_mailbox;
    std::unique_ptr<platform::Timer> m_refresh;  // every REFRESH_MINUTES
    std::unique_ptr<platform::Timer> m_nodeWait; // one node's list
    int m_refreshMinutes = 0;                    // the timer's, as started
    // The registered nodes still to ask in this round, and the host asked
    // now (a list that arrives from it moves the round on).
    struct RoundNode {
        std::string host;
        int port = 0;
    };
    std::optional<std::vector<RoundNode>> m_round;
    std::string m_asked;
};
