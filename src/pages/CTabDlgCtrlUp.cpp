#include "pages/CTabDlgCtrlUp.h"
#include "pages/ProgressPage.h"

#include "app/CNodeActions.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QAbstractButton>
#include <QAction>
#include <QSignalBlocker>

namespace {

QString ToggleText(int toggle) {
    return toggle ? CTabDlgCtrlUp::tr("接続中") : CTabDlgCtrlUp::tr("接続待ち");
}

} // namespace

CTabDlgCtrlUp::CTabDlgCtrlUp(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner, kTemplate), m_list(this), m_menu(this),
      m_timer1(actions.Timers().MakeTimer([this] { OnTimer(); })),
      m_timer2(actions.Timers().MakeTimer([this] { OnTimer(); })) {
    const struct {
        int id;
        const char* text;
        void (CTabDlgCtrlUp::*command)();
    } items[] = {
        {kIdRegister, QT_TR_NOOP("追加する"), &CTabDlgCtrlUp::OnRegister},
        {kIdGetList, QT_TR_NOOP("リスト取得"), &CTabDlgCtrlUp::OnGetList},
    };
    for (const auto& item : items) {
        QAction* action = m_menu.addAction(tr(item.text));
        action->setData(item.id);
        connect(action, &QAction::triggered, this, item.command);
    }
    m_timer1->Start(pages::kTick1Ms, true);
    m_timer2->Start(pages::kTick2Ms, true);
}

void CTabDlgCtrlUp::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    QAbstractButton* clear = Button(kIdButton2);
    clear->setText(tr("消去"));
    connect(clear, &QAbstractButton::clicked, this, &CTabDlgCtrlUp::OnClear);
    // Every way of switching the toggle (a click, Space, an accessibility
    // client's toggle action) changes its check state: act on that, so the
    // box, its text and the node's listening never disagree.
    connect(Button(kIdListenToggle), &QAbstractButton::toggled, this,
            &CTabDlgCtrlUp::OnListenToggle);
    AttachNodeList(m_list, kListName, NodeList::Connected);
    m_list.SetContextMenu(&m_menu);
    FollowListening();
    ShowToggle();
    // The start-up work of the node (listening again when the toggle was on)
    // comes after the pages are made: the toggle follows once it is done.
    QMetaObject::invokeMethod(this, &CTabDlgCtrlUp::FollowListening, Qt::QueuedConnection);
    ShowCount();
}

void CTabDlgCtrlUp::OnTimer() {
    ShowCount();
    FollowListening();
}

void CTabDlgCtrlUp::ShowCount() {
    SetStatusText(tr("接続ノード数: %1").arg(m_list.GetItemCount()));
}

void CTabDlgCtrlUp::ShowToggle() {
    QAbstractButton* box = Button(kIdListenToggle);
    // Showing the state is no request to change it.
    const QSignalBlocker quiet(box);
    box->setChecked(m_toggle != 0);
    box->setText(ToggleText(m_toggle));
}

void CTabDlgCtrlUp::FollowListening() {
    const int listening = Actions().Nodes().IsListening() ? 1 : 0;
    if (listening == m_toggle)
        return;
    m_toggle = listening;
    ShowToggle();
}

void CTabDlgCtrlUp::OnListenToggle() {
    QAbstractButton* box = Button(kIdListenToggle);
    m_toggle = box->isChecked() ? 1 : 0;
    if (!m_toggle) {
        // Connections already accepted stay.
        (void)Actions().Nodes().SetListening(false);
        box->setText(ToggleText(0));
        return;
    }
    const ActionOutcome outcome = Actions().Nodes().SetListening(true);
    if (outcome.Succeeded()) {
        box->setText(ToggleText(1));
        return;
    }
    m_toggle = 0;
    ShowOutcome(outcome);
    ShowToggle();
}

void CTabDlgCtrlUp::OnClear() {
    Actions().Nodes().ClearClosedConnections();
    m_list.Tick();
    ShowCount();
}

std::vector<CListModel::ItemData> CTabDlgCtrlUp::SelectedKeys() const {
    std::vector<CListModel::ItemData> keys;
    for (int row : m_list.GetSelectedIndices())
        keys.push_back(m_list.GetItemData(row));
    return keys;
}

void CTabDlgCtrlUp::OnRegister() {
    // Each node is found again by its key: the list goes on refreshing while
    // a refusal is shown.
    for (CListModel::ItemData key : SelectedKeys()) {
        const int index = m_list.ListIndex(m_list.FindItemByData(key));
        if (index >= 0)
            ShowOutcome(Actions().Nodes().RegisterConnected(static_cast<std::size_t>(index)));
    }
}

void CTabDlgCtrlUp::OnGetList() {
    for (CListModel::ItemData key : SelectedKeys()) {
        const int index = m_list.ListIndex(m_list.FindItemByData(key));
        if (index >= 0)
            (void)Actions().Lists().RequestLists(NodeList::Connected,
                                                 static_cast<std::size_t>(index));
    }
}
