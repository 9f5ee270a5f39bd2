#pragma once
// What every tab page shares: the node it shows and the page actions it
// calls. A page is a child dialog of its half of the window (CreateModeless
// through the page list); it is never dragged on its own. A page holds no
// engine logic; it shows what the engine reports and calls CNodeActions.
#include "ui/CBaseDialog.h"

#include <string>

class CCtrlMsgSockList;
class CNode;
class CNodeActions;
class CUIListCtrlMode;

class CTabBaseDialog : public CBaseDialog {
    Q_OBJECT
public:
    // The layout most pages share (the connected nodes page has 117, the
    // search page 119).
    static constexpr int kDefaultTemplate = 118;

    CTabBaseDialog(CNode& node, CNodeActions& actions, QWidget* owner,
                   int templateId = kDefaultTemplate);

protected:
    CNode& Node() { return m_node; }
    CNodeActions& Actions() { return m_actions; }
    // Sets up a node list of this page: its name (the Setting.ini section of
    // its column widths), the node's list it shows, and the once-a-second
    // refresh. The list fills the page.
    void AttachNodeList(CUIListCtrlMode& list, const std::string& name, CCtrlMsgSockList& engine);

private:
    CNode& m_node;
    CNodeActions& m_actions;
};
