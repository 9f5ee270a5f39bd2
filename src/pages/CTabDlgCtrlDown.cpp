#include "pages/CTabDlgCtrlDown.h"

#include "manage/CEngineHub.h"
#include "manage/CNode.h"
#include "ui/CMainFrame.h"

CTabDlgCtrlDown::CTabDlgCtrlDown(CNode& node, CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(node, actions, owner), m_list(this),
      m_timer1(node.Timers().MakeTimer([this] { OnTimer(); })),
      m_timer2(node.Timers().MakeTimer([this] { OnTimer(); })) {
    m_timer1->Start(CEngineHub::kTick1Ms, true);
    m_timer2->Start(CEngineHub::kTick2Ms, true);
}

void CTabDlgCtrlDown::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    AttachNodeList(m_list, kListName, Node().theCtrlDownList);
}

void CTabDlgCtrlDown::OnTimer() {
    // Only the program's main frame shows the totals.
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->UpdateTransferStatus();
}
