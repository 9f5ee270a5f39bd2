#pragma once
// The shared folders page (lower half).
#include "pages/CTabBaseDialog.h"

class CTabDlgShare : public CTabBaseDialog {
public:
    using CTabBaseDialog::CTabBaseDialog;
};
