#pragma once
// Which rows of one engine list are new, changed or gone since the last look,
// known by their connection's id (CConnectIPSock::GetId), which is never
// reused: an object freed and a new one at the same address are two rows.
// The headless node's change reporter and the events the window tells the
// desktop's notifications of (CTransferEvents) both follow the lists through
// it.
//
// A look: See() for every row the list holds now, then Sweep().
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class CRowTracker {
public:
    struct Change {
        bool isNew = false;
        int stateBefore = 0; // when not new
        int errorBefore = 0;
    };

    // A row with its state and error now: a change when it is new or either
    // differs from the last look, else nothing.
    std::optional<Change> See(std::uint64_t id, int state, int error);
    // The ids not seen since the last sweep (rows that went), forgotten.
    std::vector<std::uint64_t> Sweep();

private:
    struct Seen {
        int state;
        int error;
        bool present; // seen since the last sweep
    };
    std::map<std::uint64_t, Seen> m_seen;
};
