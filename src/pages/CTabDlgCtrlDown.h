#pragma once
// The registered nodes page (upper half, first tab): the nodes this one
// registered (kept in HostList.txt), refreshed every second. The user adds,
// deletes and edits nodes with the node dialog and asks them for their lists
// (context menu 132).
//
// Its two timers (every second and every 30 seconds) bring the window's
// transfer totals (status bar and tray tip) and the page's count up to date;
// they come from the node's timer factory, so they follow the engine clock
// the node was given. The keep-alive of the control connections is the
// node's own work (CEngineHub), done whether or not a window is open.
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListCtrlMode.h"

#include "platform/Timer.h"

#include <QMenu>

#include <memory>

struct ActionOutcome;
class CGetHost;

class CTabDlgCtrlDown : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_CTRL_DOWN";
    static constexpr int kMenuId = 132;
    static constexpr int kIdGetList = 32780;

    CTabDlgCtrlDown(CNodeActions& actions, QWidget* owner);

    CUIListCtrlMode& List() { return m_list; }
    // Context menu 132; each item carries its command number as its data.
    QMenu& Menu() { return m_menu; }

    // Timer 1 (every second) and timer 2 (every 30 seconds).
    void OnTimer();

signals:
    // Each tick: the window's transfer totals (status bar and tray tip) are
    // due for a refresh. The frame that holds the page listens.
    void transferStatusDue();

public:
    // "ノード追加": the node dialog, empty; a node with port 0 is refused.
    void OnAddNode();
    // "ノード削除": the first selected node only.
    void OnDeleteNode();
    // "ノード更新": the node dialog filled with the first selected node.
    void OnEditNode();
    // "リスト取得": every selected node is asked for its list.
    void OnGetList();

protected:
    void OnInitDialog() override;
    // Runs the node dialog modally; true on OK.
    virtual bool RunNodeDialog(CGetHost& dialog);

private:
    void ShowCount();

    CUIListCtrlMode m_list;
    QMenu m_menu;
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
