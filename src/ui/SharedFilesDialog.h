#pragma once
// "共有ファイル": this node's own shared files (name, size, path), each with
// its invitation link a right click or "リンクをコピー" puts on the clipboard,
// for another user to open straight into a download.
#include "app/CNodeActions.h"

#include <QDialog>

class QTreeWidget;
class QAction;

namespace ui {

class SharedFilesDialog : public QDialog {
    Q_OBJECT
public:
    // `actions` outlive the dialog.
    SharedFilesDialog(const CNodeActions& actions, QWidget* parent = nullptr);

    // The rows again, from the shared list in place now.
    void Refresh();
    // The link of the current row to the clipboard (ui::CopyOwnLink);
    // false when no row is chosen or there is no link.
    bool CopyLink();

    QTreeWidget& List() { return *m_list; }
    QAction& CopyLinkAction() { return *m_copy; }

private:
    const CNodeActions& m_actions;
    QTreeWidget* m_list;
    QAction* m_copy;
};

} // namespace ui
