#pragma once
// Tells what changed in a node's transfers and connections since the last
// look: a transfer started, completed, ended incomplete or failed, a row
// added, a connection opened or closed, and rows that went. Rows are known by
// their connection's id, which is never reused, so an object freed and a new
// one at the same address are two rows.
#include "app/CConsoleOutput.h"

#include <cstdint>
#include <map>
#include <string>

class CNode;
class CBaseSockOpeList;
class CCtrlMsgSockList;

class CChangeReporter {
public:
    CChangeReporter(CNode& node, CConsoleOutput& out) : m_node(node), m_out(out) {}

    // Prints the changes since the last call.
    void Report();

private:
    struct Seen {
        int state;
        int error;
        bool present; // found in this look
    };
    using SeenMap = std::map<std::uint64_t, Seen>;

    void Transfers(const char* kind, CBaseSockOpeList& list, SeenMap& seen);
    void Nodes(const char* kind, CCtrlMsgSockList& list, SeenMap& seen);
    // Prints "KIND-gone" for every row not found in this look and forgets it.
    void Gone(const char* kind, SeenMap& seen);

    CNode& m_node;
    CConsoleOutput& m_out;
    SeenMap m_downloads;
    SeenMap m_uploads;
    SeenMap m_fetched;
    SeenMap m_pushed;
    SeenMap m_nodes;
    SeenMap m_connected;
};
