#pragma once
// Tells what changed in a node's transfers and connections since the last
// look, read from the views: a transfer started, completed, ended incomplete
// or failed, a row added, a connection opened or closed, and rows that went
// (CRowTracker).
#include "app/CRowTracker.h"
#include "app/Views.h"
#include "console/CConsoleOutput.h"

#include <vector>

class CChangeReporter {
public:
    CChangeReporter(const NodeViews& views, CConsoleOutput& out) : m_views(views), m_out(out) {}

    // Prints the changes since the last call.
    void Report();

private:
    void Transfers(const char* kind, const std::vector<TransferRow>& rows, CRowTracker& tracker);
    void Nodes(const char* kind, const std::vector<NodeRow>& rows, CRowTracker& tracker);
    // Prints "KIND-gone" for every row that went.
    void Gone(const char* kind, CRowTracker& tracker);

    const NodeViews& m_views;
    CConsoleOutput& m_out;
    CRowTracker m_downloads;
    CRowTracker m_uploads;
    CRowTracker m_fetched;
    CRowTracker m_pushed;
    CRowTracker m_nodes;
    CRowTracker m_connected;
};
