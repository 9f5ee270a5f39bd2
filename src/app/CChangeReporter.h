#pragma once
// Tells what changed in a node's transfers and connections since the last
// look: a transfer started, completed, ended incomplete or failed, a row
// added, a connection opened or closed, and rows that went (CRowTracker).
#include "app/CConsoleOutput.h"
#include "app/CRowTracker.h"

class CNode;
class CBaseSockOpeList;
class CCtrlMsgSockList;

class CChangeReporter {
public:
    CChangeReporter(CNode& node, CConsoleOutput& out) : m_node(node), m_out(out) {}

    // Prints the changes since the last call.
    void Report();

private:
    void Transfers(const char* kind, CBaseSockOpeList& list, CRowTracker& rows);
    void Nodes(const char* kind, CCtrlMsgSockList& list, CRowTracker& rows);
    // Prints "KIND-gone" for every row that went.
    void Gone(const char* kind, CRowTracker& rows);

    CNode& m_node;
    CConsoleOutput& m_out;
    CRowTracker m_downloads;
    CRowTracker m_uploads;
    CRowTracker m_fetched;
    CRowTracker m_pushed;
    CRowTracker m_nodes;
    CRowTracker m_connected;
};
