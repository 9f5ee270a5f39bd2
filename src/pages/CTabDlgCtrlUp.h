#pragma once
// The connected nodes page (lower half, first tab): the nodes connected to
// this one, refreshed every second. Its toggle (check box 1017, drawn as a
// button) switches listening on ("接続中") and off ("接続待ち"); "消去" lets
// go of the closed connections; the context menu (130) registers connected
// nodes and asks them for their lists.
//
// The toggle shows whether the node listens: the start-up work listens again
// when the toggle was on at the last stop, and the page follows that. Its
// timers (every second and every 30 seconds, from the node's timer factory)
// bring the count up to date; the time-outs of accepted connections and the
// keep-alive are the node's own work (CEngineHub).
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListCtrlMode.h"

#include "platform/Timer.h"

#include <QMenu>

#include <memory>
#include <vector>

struct ActionOutcome;

class CTabDlgCtrlUp : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = kConnectedTemplate;
    static constexpr const char* kListName = "LIST_CTRL_UP";
    static constexpr int kMenuId = 130;
    static constexpr int kIdRegister = 32778;
    static constexpr int kIdGetList = 32780;

    CTabDlgCtrlUp(CNodeActions& actions, QWidget* owner);

    CUIListCtrlMode& List() { return m_list; }
    // Context menu 130; each item carries its command number as its data.
    QMenu& Menu() { return m_menu; }
    // The listen toggle: 1 while listening.
    int Toggle() const { return m_toggle; }

    // Timer 1 (every second) and timer 2 (every 30 seconds).
    void OnTimer();

    // Check box 1017 was clicked: listening follows it.
    void OnListenToggle();
    // "消去": every connection of the list that is not open is let go.
    void OnClear();
    // "追加する": every selected node becomes a registered node; one with
    // port 0 is refused.
    void OnRegister();
    // "リスト取得": every selected node is asked for its list.
    void OnGetList();

protected:
    void OnInitDialog() override;

private:
    void ShowCount();
    // Check box 1017 := the toggle, with its text.
    void ShowToggle();
    // The toggle := whether the node listens (the start-up work may have
    // switched it on).
    void FollowListening();
    // The keys of the selected rows, in row order.
    std::vector<CListModel::ItemData> SelectedKeys() const;

    CUIListCtrlMode m_list;
    QMenu m_menu;
    int m_toggle = 0;
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
