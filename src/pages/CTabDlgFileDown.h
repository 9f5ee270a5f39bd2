#pragma once
// The download page (upper half): the file downloads of the node with their
// progress, and the commands on the selected ones: clear the finished,
// disconnect, connect now, rebuild in down mode or in up-request mode. Its
// status text shows the running downloads and their total rate; a double
// click on a complete download shows the output folder.
#include "pages/CTabBaseDialog.h"
#include "platform/Timer.h"
#include "ui/CUIListCtrlFileDownProg.h"

#include <QMenu>

#include <memory>

class QAction;

class CTabDlgFileDown : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_RECEIVE_FILEDOWN";
    // Menu 131.
    static constexpr int kIdDisconnect = 32773;
    static constexpr int kIdConnect = 32777;
    static constexpr int kIdRebuildDown = 32775;
    static constexpr int kIdRebuildUp = 32783;

    CTabDlgFileDown(CNodeActions& actions, QWidget* owner);

    CUIListCtrlFileDownProg& List() { return m_list; }
    QMenu& Menu() { return m_menu; }
    QAction* MenuAction(int id) const;

    // A button or menu command (1023 and the menu's ids).
    void OnCommand(int id);
    // Timers 1 and 2: the status text "DL: count / rateK".
    void OnTimer();
    // Shows the output folder when row `row` is a complete download.
    void OnOpenRow(int row);

protected:
    void OnInitDialog() override;

private:
    CUIListCtrlFileDownProg m_list;
    QMenu m_menu;
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
