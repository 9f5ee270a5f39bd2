#pragma once
// The registered nodes page (upper half, first tab): the nodes this one
// registered, refreshed every second. Its two timers also bring the window's
// transfer totals (status bar and tray tip) up to date.
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListCtrlMode.h"

#include <QTimer>

class CTabDlgCtrlDown : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_CTRL_DOWN";

    CTabDlgCtrlDown(CNode& node, CNodeActions& actions, QWidget* owner);

    CUIListCtrlMode& List() { return m_list; }

    // Timer 1 (every second) and timer 2 (every 30 seconds).
    void OnTimer();

protected:
    void OnInitDialog() override;

private:
    CUIListCtrlMode m_list;
    QTimer m_timer1;
    QTimer m_timer2;
};
