#pragma once
// The up-list page (lower half): the pushes of this node's list to other
// nodes with their progress. "消去" lets go the finished ones; the status
// text counts the rows.
#include "pages/CTabBaseDialog.h"
#include "platform/Timer.h"
#include "ui/CUIListCtrlFileProg.h"

#include <memory>

class CTabDlgNodeUp : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* kListName = "LIST_SEND_NODEUP";

    CTabDlgNodeUp(CNodeActions& actions, QWidget* owner);

    CUIListCtrlFileProg& List() { return m_list; }

    void OnCommand(int id);
    // Timers 1 and 2: the status text "ノード数: rows".
    void OnTimer();

protected:
    void OnInitDialog() override;

private:
    CUIListCtrlFileProg m_list;
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
};
