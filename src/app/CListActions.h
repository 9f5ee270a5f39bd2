#pragma once
// The fetched lists: asking a control connection for its node's list, the
// keyword that browses a fetched list, and letting finished ones go.
#include "app/ActionOutcome.h"

#include <cstddef>
#include <string>
#include <vector>

class CNode;
class CCtrlMsgSockList;

class CListActions {
public:
    explicit CListActions(CNode& node) : m_node(node) {}

    // Connect a closed connection, or ask an open one again.
    [[nodiscard]] ActionOutcome RequestLists(CCtrlMsgSockList& list, std::size_t index);
    // The keyword that lists a fetched list's rows (browse).
    std::string BrowseKeyword(std::size_t index) const;
    // The down-list page: the rows named and those incomplete are let go, and
    // leave the list at once.
    void ClearDoneLists(const std::vector<std::size_t>& selected);

private:
    CNode& m_node;
};
