#pragma once
// A node as a program runs it: the engine on a data folder, with the system's
// timers, name lookups, home gateway and DNS-SD responder (avahi-daemon), and
// the page actions every front end
// works through. The programs' mains make one; tests make their nodes with
// services of their own and the actions beside them.
#include "app/CNodeActions.h"

#include <memory>
#include <string>

class CNode;

class RunningNode {
public:
    // `dataFolder`: absolute, ending with "/".
    explicit RunningNode(const std::string& dataFolder);
    // The actions go first, then the node.
    ~RunningNode();
    RunningNode(const RunningNode&) = delete;
    RunningNode& operator=(const RunningNode&) = delete;

    CNodeActions& Actions() { return *m_actions; }

private:
    std::unique_ptr<CNode> m_node;
    std::unique_ptr<CNodeActions> m_actions;
};
