#pragma once
// What every tab page shares: the node it shows and the page actions it
// calls. A page holds no engine logic; it shows what the engine reports and
// calls CNodeActions.
#include <QWidget>

class CNode;
class CNodeActions;

class CTabBaseDialog : public QWidget {
    Q_OBJECT
public:
    CTabBaseDialog(CNode& node, CNodeActions& actions, QWidget* owner);

protected:
    CNode& Node() { return m_node; }
    CNodeActions& Actions() { return m_actions; }

private:
    CNode& m_node;
    CNodeActions& m_actions;
};
