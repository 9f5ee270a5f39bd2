#pragma once
// The down-list page: lists fetched from other nodes (upper half).
#include "pages/CTabBaseDialog.h"

class CTabDlgNodeDown : public CTabBaseDialog {
public:
    using CTabBaseDialog::CTabBaseDialog;
};
