#pragma once
// The upload page (lower half): the file uploads of the node with their
// progress, and the commands on the selected ones: clear the finished,
// disconnect, start a waiting upload beyond the line limit. Its status text
// shows the running uploads and their total rate.
#include "pages/CTabBaseDialog.h"
#include "platform/Timer.h"
#include "ui/CUIListCtrlFileProg.h"

#include <QMenu>

#include <memory>

class QAction;

class CTabDlgFileUp : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_SEND_FILEUP";
    // Menu 135.
    static constexpr int kIdDisconnect = 32773;
    static constexpr int kIdStartSend = 32774;

    CTabDlgFileUp(CNodeActions& actions, QWidget* owner);

    CUIListCtrlFileProg& List() { return m_list; }
    QMenu& Menu() { return m_menu; }
    QAction* MenuAction(int id) const;

    void OnCommand(int id);
    // Timers 1 and 2: the status text "UL: count / rateK".
    void OnTimer();

protected:
    void OnInitDialog() override;

private:
    CUIListCtrlFileProg m_list;
    QMenu m_menu;
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
