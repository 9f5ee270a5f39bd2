#pragma once
// The upper half: what this node fetches and downloads.
#include "ui/CBaseFormView.h"

#include <string>

class CTabDlgSearch;

class CTovrelViewClient : public CBaseFormView {
    Q_OBJECT
public:
    using CBaseFormView::CBaseFormView;

    // The search page (null before the tabs are made).
    CTabDlgSearch* SearchPage() const { return m_search; }
    // Opens a result tab for `keyword` on the search page and brings that
    // page forward ("$$$" and a host browses that host's files).
    void OpenSearch(const std::string& keyword);

signals:
    // The registered nodes page's tick: the frame's transfer totals are due.
    void transferStatusDue();

protected:
    void CreateTabs() override;

private:
    CTabDlgSearch* m_search = nullptr;
    int m_searchTab = -1;
};
