#pragma once
// The connected nodes page (lower half, first tab).
#include "pages/CTabBaseDialog.h"

class CTabDlgCtrlUp : public CTabBaseDialog {
public:
    using CTabBaseDialog::CTabBaseDialog;
};
