#pragma once
// The up-list page: this node's list sent to others (lower half).
#include "pages/CTabBaseDialog.h"

class CTabDlgNodeUp : public CTabBaseDialog {
public:
    using CTabBaseDialog::CTabBaseDialog;
};
