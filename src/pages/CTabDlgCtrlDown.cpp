#include "pages/CTabDlgCtrlDown.h"

#include "manage/CEngineHub.h"
#include "manage/CNode.h"
#include "ui/CMainFrame.h"

CTabDlgCtrlDown::CTabDlgCtrlDown(CNode& node, CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(node, actions, owner), m_list(this) {
    connect(&m_timer1, &QTimer::timeout, this, &CTabDlgCtrlDown::OnTimer);
    connect(&m_timer2, &QTimer::timeout, this, &CTabDlgCtrlDown::OnTimer);
    m_timer1.start(CEngineHub::kTick1Ms);
    m_timer2.start(CEngineHub::kTick2Ms);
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
