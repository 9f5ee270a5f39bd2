#pragma once
// The lower half: what this node serves.
#include "ui/CBaseFormView.h"

class CTovrelViewServer : public CBaseFormView {
    Q_OBJECT
public:
    using CBaseFormView::CBaseFormView;

protected:
    void CreateTabs() override;
};
