#pragma once
// The registered nodes page (upper half, first tab): the nodes this one
// registered (kept in HostList.txt), refreshed every second. The user adds,
// deletes and edits nodes with the node dialog and asks them for their lists
// (context menu 132).
//
// Below them, "近くのノード": the nodes the network's DNS-SD responder sees
// on the local network (NearbyActions), refreshed every second and whenever
// the frame hears one come or go. "登録" (or a double click) hands the chosen
// node on as a link (nearbyNodeChosen), for the node dialog an invitation
// link opens; nothing is registered before OK there. Where no responder can
// be reached, a quiet line says so in place of the list. A node given no
// responder at all (tests) shows no such section.
//
// Its two timers (every second and every 30 seconds) bring the window's
// transfer totals (status bar and tray tip) and the page's count up to date;
// they come from the node's timer factory, so they follow the engine clock
// the node was given. The keep-alive of the control connections is the
// node's own work (CEngineHub), done whether or not a window is open.
#include "app/InvitationLink.h"
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListCtrlMode.h"
#include "ui/NearbyList.h"

#include "platform/Timer.h"

#include <QMenu>

#include <memory>

struct ActionOutcome;
class CGetHost;
class QLabel;
class QPushButton;

class CTabDlgCtrlDown : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_CTRL_DOWN";
    static constexpr int kMenuId = 132;
    static constexpr int kIdGetList = 32780;

    CTabDlgCtrlDown(CNodeActions& actions, QWidget* owner);

    CUIListCtrlMode& List() { return m_list; }
    // The nodes nearby, their "登録" button and the line shown where no
    // responder can be reached.
    ui::NearbyList& NearbyList() { return m_nearbyList; }
    QPushButton* RegisterNearbyButton() const { return m_register; }
    QLabel* NearbyNote() const { return m_nearbyNote; }
    // Context menu 132; each item carries its command number as its data.
    QMenu& Menu() { return m_menu; }

    // Timer 1 (every second) and timer 2 (every 30 seconds).
    void OnTimer();
    // The nodes nearby as the views give them now, and whether the section
    // shows its list or the responder's absence.
    void ShowNearby();
    // A node was registered elsewhere (a link's node dialog): both lists
    // show it at once.
    void OnNodeRegistered();

signals:
    // Each tick: the window's transfer totals (status bar and tray tip) are
    // due for a refresh. The frame that holds the page listens.
    void transferStatusDue();
    // "登録" on a node nearby: the node as a link, for the node dialog.
    void nearbyNodeChosen(const InvitationLink& link);

public:
    // "ノード追加": the node dialog, empty; a node with port 0 is refused.
    void OnAddNode();
    // "ノード削除": the first selected node only.
    void OnDeleteNode();
    // "ノード更新": the node dialog filled with the first selected node.
    void OnEditNode();
    // "リスト取得": every selected node is asked for its list.
    void OnGetList();
    // "登録" below the nodes nearby: the selected node, found again among
    // the nodes nearby now, goes out as nearbyNodeChosen.
    void OnRegisterNearby();

protected:
    void OnInitDialog() override;
    // The registered nodes above, the nodes nearby below them (four rows,
    // at most half of the height, or the one line of a missing responder).
    void Layout() override;
    // Runs the node dialog modally; true on OK.
    virtual bool RunNodeDialog(CGetHost& dialog);

private:
    void ShowCount();
    void ShowNearbySection();
    void UpdateRegisterButton();

    CUIListCtrlMode m_list;
    ui::NearbyList m_nearbyList;
    QLabel* m_nearbyTitle = nullptr;
    QLabel* m_nearbyNote = nullptr;
    QPushButton* m_register = nullptr;
    bool m_nearbyShown = false;
    bool m_nearbyUnavailable = false;
    QMenu m_menu;
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
