#include "pages/CTabDlgCtrlDown.h"
#include "pages/ProgressPage.h"

#include "app/CNodeActions.h"
#include "ui/CGetHost.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QAbstractButton>
#include <QAction>

CTabDlgCtrlDown::CTabDlgCtrlDown(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner), m_list(this), m_menu(this),
      m_timer1(actions.Timers().MakeTimer([this] { OnTimer(); })),
      m_timer2(actions.Timers().MakeTimer([this] { OnTimer(); })) {
    QAction* getList = m_menu.addAction(tr("リスト取得"));
    getList->setData(kIdGetList);
    connect(getList, &QAction::triggered, this, &CTabDlgCtrlDown::OnGetList);
    m_timer1->Start(pages::kTick1Ms, true);
    m_timer2->Start(pages::kTick2Ms, true);
}

void CTabDlgCtrlDown::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    const struct {
        int id;
        const char* text;
        void (CTabDlgCtrlDown::*command)();
    } buttons[] = {
        {kIdButton1, QT_TR_NOOP("ノード追加"), &CTabDlgCtrlDown::OnAddNode},
        {kIdButton2, QT_TR_NOOP("ノード削除"), &CTabDlgCtrlDown::OnDeleteNode},
        {kIdButton3, QT_TR_NOOP("ノード更新"), &CTabDlgCtrlDown::OnEditNode},
    };
    for (const auto& b : buttons) {
        QAbstractButton* button = Button(b.id);
        button->setText(tr(b.text));
        connect(button, &QAbstractButton::clicked, this, b.command);
    }
    // The registered nodes are in the engine's list already (the start-up
    // work reads HostList.txt); the list shows them.
    AttachNodeList(m_list, kListName, NodeList::Registered);
    m_list.SetContextMenu(&m_menu);
    ShowCount();
}

void CTabDlgCtrlDown::OnTimer() {
    emit transferStatusDue();
    ShowCount();
}

void CTabDlgCtrlDown::ShowCount() {
    SetStatusText(tr("登録ノード数: %1").arg(m_list.GetItemCount()));
}

bool CTabDlgCtrlDown::RunNodeDialog(CGetHost& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void CTabDlgCtrlDown::OnAddNode() {
    CGetHost dialog(this);
    if (!RunNodeDialog(dialog))
        return;
    const ActionOutcome outcome =
        Actions().Nodes().AddNode(dialog.Host(), dialog.Port(), dialog.Nickname());
    ShowOutcome(outcome);
    if (outcome.Succeeded())
        m_list.Tick();
}

void CTabDlgCtrlDown::OnDeleteNode() {
    // Only the first selected node; the others stay selected and untouched.
    const int index = m_list.ListIndex(m_list.GetNextSelected(-1));
    if (index < 0)
        return;
    if (Actions().Nodes().DeleteNode(static_cast<std::size_t>(index)).Succeeded())
        m_list.Tick();
}

void CTabDlgCtrlDown::OnEditNode() {
    NodeRow node;
    if (!m_list.CurrentRow(m_list.GetNextSelected(-1), node))
        return;
    const CListModel::ItemData key = CUIListCtrlMode::KeyOf(node.id);
    CGetHost dialog(this);
    dialog.SetNode(node.host, node.port, node.nickname);
    if (!RunNodeDialog(dialog))
        return;
    // The list went on refreshing while the dialog was open: the node is
    // found again by its key, and may have gone.
    const int row = m_list.FindItemByData(key);
    const int index = m_list.ListIndex(row);
    if (index < 0)
        return;
    // No port check: an open connection stays open to its old address.
    const ActionOutcome outcome = Actions().Nodes().EditNode(
        static_cast<std::size_t>(index), dialog.Host(), dialog.Port(), dialog.Nickname());
    if (outcome.Succeeded())
        m_list.RenameRow(row);
    else
        ShowOutcome(outcome);
}

void CTabDlgCtrlDown::OnGetList() {
    for (int row : m_list.GetSelectedIndices()) {
        const int index = m_list.ListIndex(row);
        if (index >= 0)
            (void)Actions().Lists().RequestLists(NodeList::Registered,
                                                 static_cast<std::size_t>(index));
    }
}
