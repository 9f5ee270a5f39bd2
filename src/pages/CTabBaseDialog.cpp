#include "pages/CTabBaseDialog.h"

CTabBaseDialog::CTabBaseDialog(CNode& node, CNodeActions& actions, QWidget* owner)
    : QWidget(owner), m_node(node), m_actions(actions) {
    setAutoFillBackground(true);
}
