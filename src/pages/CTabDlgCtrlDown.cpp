/*
 * Builds and drives the registered-nodes page. The constructor makes the context menu and the
 * nearby section's title, register button and note, then starts both timers. OnInitDialog wires
 * the three buttons, binds the registered list and fills everything once; each tick after that
 * refreshes the count and the nearby section. ShowNearby keeps m_nearbyShown and
 * m_nearbyUnavailable in step with the responder state and lays the page out again only when one
 * flips. Edits and registrations find their node again by key or name, since both lists keep
 * refreshing while a dialog is open.
 */
#include "pages/CTabDlgCtrlDown.h"
#include "pages/ProgressPage.h"

#include "app/CNodeActions.h"
#include "ui/CGetHost.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <string>

// Both timers call the same OnTimer, so either one refreshes the transfer totals, the count and
// the nearby section; they differ only in their period.
CTabDlgCtrlDown::CTabDlgCtrlDown(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner), m_list(this), m_nearbyList(this), m_menu(this),
      m_timer1(actions.Timers().MakeTimer([this] { OnTimer(); })),
      m_timer2(actions.Timers().MakeTimer([this] { OnTimer(); })) {
    // The item's data is its command number, so code holding Menu() can tell the items apart.
    QAction* getList = m_menu.addAction(tr("リスト取得"));
    getList->setData(kIdGetList);
    connect(getList, &QAction::triggered, this, &CTabDlgCtrlDown::OnGetList);
    // The nodes nearby, hidden until the node has a responder.
    m_nearbyTitle = new QLabel(tr("近くのノード"), this);
    QFont heading = m_nearbyTitle->font();
    heading.setBold(true);
    m_nearbyTitle->setFont(heading);
    m_register = new QPushButton(tr("登録"), this);
    m_register->setToolTip(tr("選んだノードをノードのダイアログで確かめて登録します"));
    m_nearbyNote =
        new QLabel(tr("近くのノードは見つけられません (avahi-daemon に届きません)"), this);
    m_nearbyNote->setForegroundRole(QPalette::PlaceholderText);
    connect(m_register, &QPushButton::clicked, this, &CTabDlgCtrlDown::OnRegisterNearby);
    // Both flags start false, so this hides the whole nearby section until ShowNearby sees a
    // responder state other than Off.
    ShowNearbySection();
    m_timer1->Start(pages::kTick1Ms, true);
    m_timer2->Start(pages::kTick2Ms, true);
}

void CTabDlgCtrlDown::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    // Button id, marked but untranslated text, and handler; tr() runs in the loop, so the texts
    // come out in the current language.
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
    // Set up by hand rather than through AttachNodeList: the nearby list never becomes the page's
    // list control, gets no quick filter field, and is filled by ShowNearby instead of Tick.
    m_nearbyList.SetListName(ui::NearbyList::kListName);
    m_nearbyList.SetProgramFolder(Actions().Views().DataFolder());
    m_nearbyList.SetUp();
    // Every selection change re-checks whether the register button may be pressed.
    connect(m_nearbyList.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateRegisterButton(); });
    connect(&m_nearbyList, &QAbstractItemView::doubleClicked, this,
            &CTabDlgCtrlDown::OnRegisterNearby);
    setTabOrder(&m_list, m_register);
    setTabOrder(m_register, &m_nearbyList);
    // Both run once here so the page is filled before the first tick.
    ShowCount();
    ShowNearby();
}

void CTabDlgCtrlDown::OnTimer() {
    emit transferStatusDue();
    ShowCount();
    ShowNearby();
}

void CTabDlgCtrlDown::ShowNearby() {
    const NearbyActions& nearby = Actions().Nearby();
    const NearbyState state = nearby.State();
    // Off hides the section; Unavailable shows only the title and the note; any other state shows
    // the title, the register button and the list.
    const bool shown = state != NearbyState::Off;
    const bool unavailable = state == NearbyState::Unavailable;
    // The responder's own words (English), for whoever looks closer.
    const QString reason =
        unavailable ? QString::fromStdString(nearby.UnavailableReason()) : QString();
    // Compared first, so an unchanged tooltip is not set again every second; outside Unavailable
    // the reason is empty, which clears it.
    if (m_nearbyNote->toolTip() != reason)
        m_nearbyNote->setToolTip(reason);
    // The rows are refreshed every tick even while the section is hidden, so the list is current
    // when it appears.
    m_nearbyList.Show(nearby.Rows());
    // Visibility and layout change only when a flag flips. For example, Unavailable turning into
    // another state hides the note, shows the button and list, and lets Layout give the list its
    // rows.
    if (shown != m_nearbyShown || unavailable != m_nearbyUnavailable) {
        m_nearbyShown = shown;
        m_nearbyUnavailable = unavailable;
        ShowNearbySection();
        Layout();
    }
    // Checked every tick, since a refresh can change the selected row or its registered flag.
    UpdateRegisterButton();
}

void CTabDlgCtrlDown::OnNodeRegistered() {
    // Refreshes the registered list at once rather than at the next tick, then the count and the
    // nearby section follow.
    m_list.Tick();
    ShowCount();
    ShowNearby();
}

void CTabDlgCtrlDown::ShowNearbySection() {
    m_nearbyTitle->setVisible(m_nearbyShown);
    m_nearbyNote->setVisible(m_nearbyShown && m_nearbyUnavailable);
    m_register->setVisible(m_nearbyShown && !m_nearbyUnavailable);
    m_nearbyList.setVisible(m_nearbyShown && !m_nearbyUnavailable);
}

void CTabDlgCtrlDown::UpdateRegisterButton() {
    // A node registered already needs no second registration.
    const NearbyRow* row = m_nearbyList.SelectedRow();
    m_register->setEnabled(row && !row->registered);
}

void CTabDlgCtrlDown::Layout() {
    CTabBaseDialog::Layout();
    QWidget* list = ListControl();
    // With no list, or with the section hidden, the base layout stands: the list fills the page
    // below the top margin.
    if (!list || !m_nearbyShown)
        return;
    const QRect all = list->geometry();
    const QFont& f = font();
    // Only the size and indent of a default button (50 by 14 dialog units at x 5) in this font are
    // wanted; no button is placed here.
    const QRect button = ui::DialogUnitsToPixels(f, 5, 0, 50, 14);
    // The section's heading row: the title, "登録" and the quiet line.
    const int rowHeight = button.height() + 6;
    // Room for four nodes, or half of what the heading leaves when that is
    // less: the registered nodes keep the other half.
    const int fourRows = m_nearbyList.horizontalHeader()->sizeHint().height() +
                         4 * m_nearbyList.verticalHeader()->defaultSectionSize() +
                         2 * m_nearbyList.frameWidth();
    // Example: an area 400 pixels high with a 27-pixel heading row leaves 373, half of which is
    // 186. With fourRows at 120, the nearby list gets 120 and the registered list keeps 400 - 27 -
    // 120 = 253. When unavailable, only the heading row is taken.
    const int nearbyHeight =
        m_nearbyUnavailable ? 0 : std::min(fourRows, std::max(0, all.height() - rowHeight) / 2);
    const int listHeight = std::max(0, all.height() - rowHeight - nearbyHeight);
    list->setGeometry(all.left(), all.top(), all.width(), listHeight);
    // The heading row starts where the shortened list ends; the nearby list lies below it, across
    // the page's full width.
    const int rowTop = all.top() + listHeight;
    const QSize title = m_nearbyTitle->sizeHint();
    m_nearbyTitle->setGeometry(button.left(), rowTop + (rowHeight - title.height()) / 2,
                               title.width(), title.height());
    // Title, 12 pixels, the register button (at least a default button wide), 12 more, then the
    // note. When unavailable the button is hidden and the note follows the title directly.
    int x = button.left() + title.width() + 12;
    if (!m_nearbyUnavailable) {
        const int registerWidth = std::max(button.width(), m_register->sizeHint().width());
        m_register->setGeometry(x, rowTop + 3, registerWidth, button.height());
        x += registerWidth + 12;
    }
    const int noteHeight = m_nearbyNote->sizeHint().height();
    // The note takes the rest of the width less 8 pixels, never below zero on a narrow page.
    m_nearbyNote->setGeometry(x, rowTop + (rowHeight - noteHeight) / 2,
                              std::max(0, width() - x - 8), noteHeight);
    m_nearbyList.setGeometry(0, rowTop + rowHeight, width(), nearbyHeight);
}

void CTabDlgCtrlDown::OnRegisterNearby() {
    // A double click reaches here even while the button is disabled, so the same test is repeated.
    const NearbyRow* chosen = m_nearbyList.SelectedRow();
    if (!chosen || chosen->registered)
        return;
    const std::string name = chosen->name;
    // The node as the views give it now, found again by its name: the rows
    // may have moved since the last refresh, and the node may have gone.
    for (const NearbyRow& row : Actions().Nearby().Rows()) {
        if (row.name != name)
            continue;
        // The link is asked for by the row's current index; when no link comes back, the search
        // still ends with nothing emitted.
        if (const std::optional<InvitationLink> link = Actions().Nearby().LinkOf(row.index))
            emit nearbyNodeChosen(*link);
        return;
    }
    // Reached only when no current row has the chosen name: the section is redrawn from the
    // current rows.
    ShowNearby();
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
    // A failed deletion shows no words and leaves the list as it was.
    if (Actions().Nodes().DeleteNode(static_cast<std::size_t>(index)).Succeeded())
        m_list.Tick();
}

void CTabDlgCtrlDown::OnEditNode() {
    NodeRow node;
    if (!m_list.CurrentRow(m_list.GetNextSelected(-1), node))
        return;
    // The key is taken before the modal dialog runs, because row numbers can change while it is
    // open.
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
    // Each selected row is mapped to the engine's index; rows with a negative index are skipped,
    // and each request's outcome is ignored.
    for (int row : m_list.GetSelectedIndices()) {
        const int index = m_list.ListIndex(row);
        if (index >= 0)
            (void)Actions().Lists().RequestLists(NodeList::Registered,
                                                 static_cast<std::size_t>(index));
    }
}
