#include "pages/CTabBaseDialog.h"

CTabBaseDialog::CTabBaseDialog(CNode& node, CNodeActions& actions, QWidget* owner, int templateId)
    : CBaseDialog(templateId, owner, true), m_node(node), m_actions(actions) {
    // A page inside a tab view, never a window of its own.
    setWindowFlags(Qt::Widget);
    SetDragTarget(DragTarget::None);
    setAutoFillBackground(true);
}
