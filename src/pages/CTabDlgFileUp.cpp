/*
 * Shows the node's uploads and runs commands on the selected ones. Construction builds the
 * two-item menu; OnInitDialog wires button 1 to "消去", binds the list to the Uploads transfer list
 * and starts the two timers that refresh the status text.
 */
#include "pages/CTabDlgFileUp.h"

#include "app/CNodeActions.h"
#include "pages/ProgressPage.h"

#include <QAbstractButton>

CTabDlgFileUp::CTabDlgFileUp(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner), m_list(this), m_menu(this),
      m_timer1(actions.Timers().MakeTimer([this] { OnTimer(); })),
      m_timer2(actions.Timers().MakeTimer([this] { OnTimer(); })) {
    // Both menu items pass their own id to OnCommand, which picks the action from it.
    auto command = [this](int id) { OnCommand(id); };
    pages::AddCommand(m_menu, kIdDisconnect, tr("切断する"), command);
    pages::AddCommand(m_menu, kIdStartSend, tr("転送開始"), command);
}

QAction* CTabDlgFileUp::MenuAction(int id) const {
    return pages::FindCommand(m_menu, id);
}

void CTabDlgFileUp::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    Button(kIdButton1)->setText(tr("消去"));
    connect(Button(kIdButton1), &QAbstractButton::clicked, this, [this] { OnCommand(kIdButton1); });
    Button(kIdButton2)->hide();
    Button(kIdButton3)->hide();
    // Uploads is the list whose indices Disconnect and StartUpload receive.
    pages::AttachProgressList(m_list, kListName, Actions(), TransferList::Uploads);
    m_list.SetContextMenu(&m_menu);
    SetListControl(&m_list);
    m_timer1->Start(pages::kTick1Ms, true);
    m_timer2->Start(pages::kTick2Ms, true);
}

void CTabDlgFileUp::OnTimer() {
    SetStatusText(QString::fromStdString(Actions().Transfers().UploadText()));
}

void CTabDlgFileUp::OnCommand(int id) {
    if (id == kIdButton1) {
        m_list.ClearDone();
        return;
    }
    for (CListModel::ItemData key : m_list.SelectedKeys()) {
        // Each selected key is looked up again; one that is gone is skipped.
        const int index = m_list.ListIndexOf(key);
        if (index < 0)
            continue;
        const auto at = static_cast<std::size_t>(index);
        // An unknown id calls no action for any row, but the rows are still refreshed.
        if (id == kIdDisconnect)
            ShowOutcome(Actions().Transfers().Disconnect(TransferList::Uploads, at),
                        QMessageBox::Information);
        else if (id == kIdStartSend)
            ShowOutcome(Actions().Transfers().StartUpload(at), QMessageBox::Information);
    }
    // This runs whether or not any row was acted on.
    m_list.RefreshRows();
}
