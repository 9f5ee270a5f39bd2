#pragma once
// The fetched lists: asking a control connection for its node's list, the
// keyword that browses a fetched list, and letting finished ones go.
#include "app/ActionOutcome.h"
#include "app/Views.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

class CNode;
class CCtrlMsgSockList;

class CListActions {
public:
    explicit CListActions(CNode& node) : m_node(node) {}

    // Connect a closed connection, or ask an open one again. The node's host
    // is remembered as asked until a list fetched from it ends (TakeRequest).
    [[nodiscard]] ActionOutcome RequestLists(NodeList list, std::size_t index);
    // Whether lists were asked of `host` since the last list from it ended;
    // the request is answered by this.
    bool TakeRequest(const std::string& host);
    // The keyword that lists a fetched list's rows (browse).
    std::string BrowseKeyword(std::size_t index) const;
    // The down-list page: the rows named and those incomplete are let go, and
    // leave the list at once.
    void ClearDoneLists(const std::vector<std::size_t>& selected);
    // Of two fetches from one host that are not open, the older one is let
    // go: the later holds the same node's list as it is now.
    void LetGoOlderIdleFetches();

private:
    CNode& m_node;
    std::set<std::string> m_requested;
};
