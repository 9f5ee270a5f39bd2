#include "pages/CTabDlgCtrlUp.h"

#include "manage/CNode.h"

CTabDlgCtrlUp::CTabDlgCtrlUp(CNode& node, CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(node, actions, owner, kTemplate), m_list(this) {}

void CTabDlgCtrlUp::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    AttachNodeList(m_list, kListName, Node().theCtrlUpList);
}
