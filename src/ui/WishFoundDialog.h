#pragma once
// "見つかったもの": the new files the wishes found in the lists that arrived
// (the wish, the file, its size, the node, and whether it was downloaded by
// itself); "ダウンロード" downloads the chosen one by hand, "消去" forgets
// them all.
#include "app/CNodeActions.h"

#include <QDialog>

class QTreeWidget;

namespace ui {

class WishFoundDialog : public QDialog {
    Q_OBJECT
public:
    // `actions` outlive the dialog.
    WishFoundDialog(CNodeActions& actions, QWidget* parent = nullptr);

    // The rows again, as the wishes hold them now.
    void Refresh();
    // Downloads the current row (directly, or by up request from a port-0
    // node); its outcome, or NoSuchEntry when no row is chosen.
    ActionOutcome DownloadCurrent();

    QTreeWidget& List() { return *m_list; }

private:
    CNodeActions& m_actions;
    QTreeWidget* m_list;
};

} // namespace ui
