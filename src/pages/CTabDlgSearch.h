#pragma once
// The search page (upper half).
#include "pages/CTabBaseDialog.h"

class CTabDlgSearch : public CTabBaseDialog {
public:
    static constexpr int kTemplate = 119;

    CTabDlgSearch(CNode& node, CNodeActions& actions, QWidget* owner)
        : CTabBaseDialog(node, actions, owner, kTemplate) {}
};
