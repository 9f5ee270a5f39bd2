#pragma once
// The upper half: what this node fetches and downloads.
#include "app/InvitationLink.h"
#include "ui/CBaseFormView.h"

#include <string>

class CTabDlgCtrlDown;
class CTabDlgSearch;

class CTovrelViewClient : public CBaseFormView {
    Q_OBJECT
public:
    using CBaseFormView::CBaseFormView;

    // The registered nodes page and the search page (null before the tabs
    // are made).
    CTabDlgCtrlDown* NodesPage() const { return m_nodes; }
    CTabDlgSearch* SearchPage() const { return m_search; }
    // Opens a result tab for `keyword` on the search page and brings that
    // page forward ("$$$" and a host browses that host's files).
    void OpenSearch(const std::string& keyword);

signals:
    // The registered nodes page's tick: the frame's transfer totals are due.
    void transferStatusDue();
    // A node nearby was chosen on the registered nodes page, for the node
    // dialog an invitation link opens.
    void nearbyNodeChosen(const InvitationLink& link);

protected:
    void CreateTabs() override;

private:
    CTabDlgCtrlDown* m_nodes = nullptr;
    CTabDlgSearch* m_search = nullptr;
    int m_searchTab = -1;
};
