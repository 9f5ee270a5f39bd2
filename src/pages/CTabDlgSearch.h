#pragma once
// The search page (upper half).
#include "pages/CTabBaseDialog.h"

class CTabDlgSearch : public CTabBaseDialog {
public:
    using CTabBaseDialog::CTabBaseDialog;
};
