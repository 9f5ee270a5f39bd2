#pragma once
// The upload page (lower half).
#include "pages/CTabBaseDialog.h"

class CTabDlgFileUp : public CTabBaseDialog {
public:
    using CTabBaseDialog::CTabBaseDialog;
};
