#pragma once
// The upper half: what this node fetches and downloads.
#include "ui/CBaseFormView.h"

class CTovrelViewClient : public CBaseFormView {
    Q_OBJECT
public:
    using CBaseFormView::CBaseFormView;

protected:
    void CreateTabs() override;
};
