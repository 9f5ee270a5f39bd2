/*
 * Shows the node's downloads and runs commands on the selected ones. The constructor builds the
 * context menu, whose items all go to OnCommand, and routes a double click to OnOpenRow.
 * OnInitDialog must then run: it relabels button 1, hides the other two, binds the list to the
 * Downloads transfer list and starts both timers. Both timers refresh the status text from the
 * transfer actions. Each command maps every selected key to the row's current index and calls the
 * matching transfer action.
 */
#include "pages/CTabDlgFileDown.h"

#include "app/CNodeActions.h"
#include "pages/ProgressPage.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/UrlOpener.h"
#include "ui/Words.h"

#include <QAbstractButton>

CTabDlgFileDown::CTabDlgFileDown(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner), m_list(this), m_menu(this),
      m_timer1(actions.Timers().MakeTimer([this] { OnTimer(); })),
      m_timer2(actions.Timers().MakeTimer([this] { OnTimer(); })) {
    // One handler serves all four menu items; the id each item passes chooses the branch in
    // OnCommand.
    auto command = [this](int id) { OnCommand(id); };
    pages::AddCommand(m_menu, kIdDisconnect, tr("切断する"), command);
    pages::AddCommand(m_menu, kIdConnect, tr("接続する"), command);
    pages::AddCommand(m_menu, kIdRebuildDown, tr("再接続(ダウンモード)"), command);
    pages::AddCommand(m_menu, kIdRebuildUp, tr("再接続(アップモード・ポート0向け)"), command);
    // The view reports a model index; RowOf turns it into the row number that OnOpenRow and GetRow
    // expect.
    connect(&m_list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnOpenRow(m_list.RowOf(index)); });
}

QAction* CTabDlgFileDown::MenuAction(int id) const {
    return pages::FindCommand(m_menu, id);
}

void CTabDlgFileDown::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    Button(kIdButton1)->setText(tr("消去"));
    // The button goes through OnCommand with kIdButton1, so a click and a menu item share one
    // entry point.
    connect(Button(kIdButton1), &QAbstractButton::clicked, this, [this] { OnCommand(kIdButton1); });
    Button(kIdButton2)->hide();
    Button(kIdButton3)->hide();
    // Binding to TransferList::Downloads makes a list index the same position that the Transfers()
    // calls below receive.
    pages::AttachProgressList(m_list, kListName, Actions(), TransferList::Downloads);
    m_list.SetContextMenu(&m_menu);
    SetListControl(&m_list);
    // Both timers call the same OnTimer, so either one refreshes the status text.
    m_timer1->Start(pages::kTick1Ms, true);
    m_timer2->Start(pages::kTick2Ms, true);
}

void CTabDlgFileDown::OnTimer() {
    SetStatusText(QString::fromStdString(Actions().Transfers().DownloadText()));
}

void CTabDlgFileDown::OnCommand(int id) {
    // Clearing returns before the loop, so it does not look at the selection and skips
    // RefreshRows.
    if (id == kIdButton1) {
        m_list.ClearDone();
        return;
    }
    CNodeActions& actions = Actions();
    // The operations are found again before each step: a rebuild may let
    // the list drop operations that were finished with.
    for (CListModel::ItemData key : m_list.SelectedKeys()) {
        const int index = m_list.ListIndexOf(key);
        // A key whose row has already left the list gives a negative index and is skipped.
        if (index < 0)
            continue;
        const auto at = static_cast<std::size_t>(index);
        ActionOutcome outcome;
        switch (id) {
        case kIdDisconnect:
            outcome = actions.Transfers().Disconnect(TransferList::Downloads, at);
            break;
        case kIdConnect:
            outcome = actions.Transfers().ConnectDownload(at);
            break;
        case kIdRebuildDown:
            outcome = actions.Transfers().RebuildDown(at);
            break;
        case kIdRebuildUp:
            outcome = actions.Transfers().RebuildUp(at);
            break;
        default:
            // An id that is not in the menu returns at the first remaining row, with no outcome
            // shown and no refresh.
            return;
        }
        // Outcomes are shown once per row acted on, so three selected rows give three calls.
        ShowOutcome(outcome, QMessageBox::Information);
    }
    // Rows are redrawn even when every key was skipped.
    m_list.RefreshRows();
}

void CTabDlgFileDown::OnOpenRow(int row) {
    const TransferRow* transfer = m_list.GetRow(row);
    // Only a row that exists and is Complete opens anything; a double click on any other row does
    // nothing.
    if (!transfer || transfer->state != TransferState::Complete)
        return;
    // The folder path is held in CP932 and is converted before it becomes a local-file URL.
    const QString folder = ui::FromCp932(Actions().Views().OutputFolder());
    ui::OpenUrl(QUrl::fromLocalFile(folder));
}
