#pragma once
// The download page (upper half).
#include "pages/CTabBaseDialog.h"

class CTabDlgFileDown : public CTabBaseDialog {
public:
    using CTabBaseDialog::CTabBaseDialog;
};
