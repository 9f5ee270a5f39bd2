#include "pages/CTabBaseDialog.h"

#include "manage/CNode.h"
#include "ui/CUIListCtrlMode.h"

#include <QVBoxLayout>

CTabBaseDialog::CTabBaseDialog(CNode& node, CNodeActions& actions, QWidget* owner, int templateId)
    : CBaseDialog(templateId, owner, true), m_node(node), m_actions(actions) {
    // A page inside a tab view, never a window of its own.
    setWindowFlags(Qt::Widget);
    SetDragTarget(DragTarget::None);
    setAutoFillBackground(true);
}

void CTabBaseDialog::AttachNodeList(CUIListCtrlMode& list, const std::string& name,
                                    CCtrlMsgSockList& engine) {
    list.SetListName(name);
    list.SetProgramFolder(m_node.ProgramFolder());
    list.BindList(&engine);
    list.SetUp();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&list);
    list.Tick();
}
