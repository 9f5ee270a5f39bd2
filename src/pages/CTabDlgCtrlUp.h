#pragma once
// The connected nodes page (lower half, first tab): the nodes connected to
// this one, refreshed every second.
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListCtrlMode.h"

class CTabDlgCtrlUp : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = kConnectedTemplate;
    static constexpr const char* kListName = "LIST_CTRL_UP";

    CTabDlgCtrlUp(CNode& node, CNodeActions& actions, QWidget* owner);

    CUIListCtrlMode& List() { return m_list; }

protected:
    void OnInitDialog() override;

private:
    CUIListCtrlMode m_list;
};
