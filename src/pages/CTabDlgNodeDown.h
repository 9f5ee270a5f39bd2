#pragma once
// The down-list page (upper half): the fetches of other nodes' lists with
// their progress and row counts. "消去" lets go the selected fetches and the
// incomplete ones; "共有ファイル参照" opens, for each selected fetch, a search
// tab that lists every file fetched from its host, and brings the search
// page forward. The status text counts the rows.
#include "pages/CTabBaseDialog.h"
#include "platform/Timer.h"
#include "ui/CUIListCtrlListProg.h"

#include <QByteArray>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

class QAction;

class CTabDlgNodeDown : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_RECEIVE_NODEDOWN";
    // Menu 136.
    static constexpr int kIdBrowse = 32781;
    // The tab of the search page in the upper half.
    static constexpr int kSearchPageIndex = 2;

    CTabDlgNodeDown(CNodeActions& actions, QWidget* owner);

    CUIListCtrlListProg& List() { return m_list; }
    QMenu& Menu() { return m_menu; }
    QAction* MenuAction(int id) const;

    void OnCommand(int id);
    // Timers 1 and 2: the status text "ノード数: rows".
    void OnTimer();
    // The search keywords ("$$$" and the host, CP932) of the selected rows,
    // in row order; rows without a connection give none.
    std::vector<std::string> BrowseKeywords();

signals:
    // A search tab is to be opened on the search page with `keyword` (CP932),
    // which lists every row fetched from its host. The search page
    // (AddSearch) is connected here; the page then brings it forward.
    void browseRequested(const QByteArray& keyword);

protected:
    void OnInitDialog() override;
    // Browse: one search tab per selected row, the last one shown.
    virtual void OnBrowse();

private:
    CUIListCtrlListProg m_list;
    QMenu m_menu;
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
