#pragma once
// The registered nodes page (upper half, first tab). Its two timers also
// bring the window's transfer totals (status bar and tray tip) up to date.
#include "pages/CTabBaseDialog.h"

#include <QTimer>

class CTabDlgCtrlDown : public CTabBaseDialog {
    Q_OBJECT
public:
    CTabDlgCtrlDown(CNode& node, CNodeActions& actions, QWidget* owner);

    // Timer 1 (every second) and timer 2 (every 30 seconds).
    void OnTimer();

private:
    QTimer m_timer1;
    QTimer m_timer2;
};
