#pragma once
// The registered nodes page (upper half, first tab): the nodes this one
// registered, refreshed every second. Its two timers also bring the window's
// transfer totals (status bar and tray tip) up to date; they come from the
// node's timer factory, so they follow the engine clock the node was given.
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListCtrlMode.h"

#include "platform/Timer.h"

#include <memory>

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
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
