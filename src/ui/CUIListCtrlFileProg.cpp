/*
 * Keeps one row per transfer of the bound list, keyed by operation id, with two maps beside the
 * model: the TransferRow last read and the text of column 0. SetUp builds the columns and starts a
 * timer whose ticks, gated by m_interval, call RefreshRows. That pass reads the views' Transfers,
 * then removes, updates and appends rows, and resorts only when a neighbouring pair is out of
 * order. Cell texts, colours and sorting read the stored rows, while CurrentRow and ListIndexOf
 * ask the views again for the live state.
 */
#include "ui/CUIListCtrlFileProg.h"

#include "app/CNodeActions.h"
#include "app/TransferText.h"
#include "platform/Timer.h"
#include "store/CStringArrayData.h"
#include "store/TextUtil.h"
#include "ui/CProgressDelegate.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QCoreApplication>
#include <QPalette>

#include <algorithm>

namespace {

// Yields -1, 0 or 1 without subtracting, so values such as the sizes compare without their
// difference having to fit in an int.
template <class T> int ThreeWay(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

CUIListCtrlFileProg::CUIListCtrlFileProg(QWidget* parent) : CUIListCommon(parent) {
    // Starts sorted by file name, ascending; the filter looks at the name and host columns.
    SetSortOrder(kColumnName, false);
    SetFilterColumns({kColumnName, kColumnHost});
    // The timers of the engine clock are exact: a tick comes when exactly
    // the period has passed, and it must count as a second gone.
    m_interval.SetInterval(kRefreshMs - 1);
}

CUIListCtrlFileProg::~CUIListCtrlFileProg() = default;

CListModel::ItemData CUIListCtrlFileProg::KeyOf(std::uint64_t operationId) {
    return static_cast<ItemData>(operationId);
}

// Connecting, Connected and Waiting share one colour. Preparing breaks out to `fallback`, and so
// does any value outside the listed states.
QColor CUIListCtrlFileProg::TaskColor(TransferState state, const QColor& fallback) {
    switch (state) {
    case TransferState::Complete:
        return kCompleteColor;
    case TransferState::Incomplete:
        return kIncompleteColor;
    case TransferState::Connecting:
    case TransferState::Connected:
    case TransferState::Waiting:
        return kBusyColor;
    case TransferState::Transferring:
        return kTransferringColor;
    case TransferState::Registered:
        return kRegisteredColor;
    case TransferState::Preparing:
        break;
    }
    return fallback;
}

// Follows TaskColor case by case, so the ink kind matches the colour chosen there; Preparing and
// unlisted values give plain text.
ui::ListInk CUIListCtrlFileProg::TaskInk(TransferState state) {
    switch (state) {
    case TransferState::Complete:
        return ui::ListInk::Complete;
    case TransferState::Incomplete:
        return ui::ListInk::Incomplete;
    case TransferState::Connecting:
    case TransferState::Connected:
    case TransferState::Waiting:
        return ui::ListInk::Busy;
    case TransferState::Transferring:
        return ui::ListInk::Transferring;
    case TransferState::Registered:
        return ui::ListInk::Registered;
    case TransferState::Preparing:
        break;
    }
    return ui::ListInk::Text;
}

// Reads only m_rows, which refreshes fill, so the result is the transfer as of the last tick, not
// as the node holds it now.
const TransferRow* CUIListCtrlFileProg::Find(ItemData key) const {
    auto it = m_rows.find(key);
    return it == m_rows.end() ? nullptr : &it->second;
}

int CUIListCtrlFileProg::ListIndexOf(ItemData key) const {
    // Asked of the node as it is now: an action between two refreshes may
    // have moved the transfer in its list.
    TransferRow row;
    // Also -1 when no actions are set or no list is bound.
    if (!m_actions || !m_bound || !m_actions->Views().FindTransfer(m_kind, key, row))
        return -1;
    return static_cast<int>(row.index);
}

// GetItemData turns each selected index into its key, so the keys still name the same transfers
// after a resort or removal shifts the indices.
std::vector<CListModel::ItemData> CUIListCtrlFileProg::SelectedKeys() const {
    std::vector<ItemData> keys;
    for (int row : GetSelectedIndices())
        keys.push_back(GetItemData(row));
    return keys;
}

bool CUIListCtrlFileProg::CurrentRow(int index, TransferRow& row) const {
    // An out-of-range index, missing actions or an unbound list give false before the views are
    // asked; otherwise the row's key is looked up afresh in the bound list.
    if (index < 0 || index >= GetItemCount() || !m_actions || !m_bound)
        return false;
    return m_actions->Views().FindTransfer(m_kind, GetItemData(index), row);
}

// A lower rank sorts first. For example, a Complete row (0) stays above a Transferring one (5) in
// either direction. Preparing and any unlisted value share 6.
int CUIListCtrlFileProg::StateRank(TransferState state) {
    switch (state) {
    case TransferState::Complete:
        return 0;
    case TransferState::Incomplete:
        return 1;
    case TransferState::Connecting:
        return 2;
    case TransferState::Connected:
        return 3;
    case TransferState::Waiting:
        return 4;
    case TransferState::Transferring:
        return 5;
    case TransferState::Preparing:
        return 6;
    case TransferState::Registered:
        return 7;
    }
    return 6;
}

// Null for an index out of range, or for a key the last refresh did not store.
const TransferRow* CUIListCtrlFileProg::GetRow(int index) const {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return Find(GetItemData(index));
}

void CUIListCtrlFileProg::BindList(TransferList kind) {
    m_kind = kind;
    m_bound = true;
    // The rows of the previous list are dropped before the refresh, so no key of the old kind
    // survives into the new one.
    DeleteAllItems();
    RefreshRows();
}

// For folder "a" and file "b.txt" the cell reads a/b.txt; the joined bytes are converted from
// CP932 together.
QString CUIListCtrlFileProg::RowName(const TransferRow& row) const {
    // A file of a folder download shows where in the kept tree it goes.
    if (!row.folder.empty())
        return ui::FromCp932(row.folder + "/" + row.file);
    return ui::FromCp932(row.file);
}

// The order matches the Column enum, since SetUp inserts the columns in this order. The titles are
// only marked here; SetUp translates them in the ProgressList context.
std::vector<CUIListCtrlFileProg::ColumnDef> CUIListCtrlFileProg::Columns() const {
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment right = Qt::AlignRight;
    return {{QT_TRANSLATE_NOOP("ProgressList", "ファイル名"), left, 140},
            {QT_TRANSLATE_NOOP("ProgressList", "タスク"), left, 55},
            {QT_TRANSLATE_NOOP("ProgressList", "ホスト"), left, 90},
            {QT_TRANSLATE_NOOP("ProgressList", "サイズ"), right, 75},
            {QT_TRANSLATE_NOOP("ProgressList", "完了サイズ"), right, 75},
            {"%", right, 35},
            {"kB/s", right, 45},
            {QT_TRANSLATE_NOOP("ProgressList", "残り時間"), right, 60},
            {QT_TRANSLATE_NOOP("ProgressList", "接続方法"), right, 70},
            {QT_TRANSLATE_NOOP("ProgressList", "Msg"), left, 70}};
}

void CUIListCtrlFileProg::ApplyLook() {
    CUIListCommon::ApplyLook();
    // Acts only with the dark look and without desktop colours. The text role is set in all three
    // groups, so inactive and disabled views stay white too.
    if (!HasDarkLook() || DesktopColours())
        return;
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Text, kTextColor);
    setPalette(p);
}

// The default widths collected here go to LoadWidthsByName. Without SetTimers beforehand, the list
// makes and owns real-time Qt timers. m_interval is reset before the timer starts, so the first
// tick is measured from here.
void CUIListCtrlFileProg::SetUp() {
    SetDarkLook();
    std::vector<int> widths;
    for (const ColumnDef& c : Columns()) {
        InsertColumn(QCoreApplication::translate("ProgressList", c.title), c.alignment, c.width);
        widths.push_back(c.width);
    }
    LoadWidthsByName("", widths);
    setItemDelegateForColumn(kColumnPercent, new CProgressDelegate(this));
    m_interval.Reset();
    if (!m_timerFactory) {
        m_ownTimers = std::make_unique<platform::QtTimers>();
        m_timerFactory = m_ownTimers.get();
    }
    // The callback captures `this`. m_timer is declared after m_ownTimers, so it is destroyed
    // before the factory that made it.
    m_timer = m_timerFactory->MakeTimer([this] { OnTimer(); });
    m_timer->Start(kRefreshMs, true);
}

// The timer's period is kRefreshMs while m_interval waits one millisecond less, so a tick one full
// period later passes. A tick that fails the check is ignored, and a later one refreshes.
void CUIListCtrlFileProg::OnTimer() {
    if (!m_interval.IntervalPassed())
        return;
    m_interval.Reset();
    RefreshRows();
}

void CUIListCtrlFileProg::RefreshRows() {
    if (!m_actions || !m_bound)
        return;
    // When two transfers share an operation id, the first the views give is kept, since emplace
    // does not overwrite.
    std::unordered_map<ItemData, TransferRow> now;
    for (TransferRow& row : m_actions->Views().Transfers(m_kind)) {
        const ItemData key = KeyOf(row.operationId);
        now.emplace(key, std::move(row));
    }

    // Rows of transfers let go leave.
    std::vector<int> gone;
    // Indices are collected first and removed in one call, so the loop's indices stay valid while
    // it runs.
    for (int row = 0; row < GetItemCount(); ++row) {
        if (!now.count(GetItemData(row)))
            gone.push_back(row);
    }
    RemoveItems(gone);

    // The rows that stay take the transfer as it is now; a file name can
    // come late (an up-mode download learns it from its peer).
    for (int row = 0; row < GetItemCount(); ++row) {
        const ItemData key = GetItemData(row);
        // Every row left passed the removal check, so `now` holds its key. Erasing the key leaves
        // only transfers that have no row yet.
        TransferRow& fresh = now.at(key);
        if (NameFollows())
            m_names[key] = RowName(fresh);
        m_rows[key] = std::move(fresh);
        now.erase(key);
    }

    // New transfers join in the list's order; one whose file is not named
    // yet joins on a later tick.
    std::vector<TransferRow> joining;
    // An unnamed transfer gets no row and no key here; it is in `now` again on the next tick and
    // joins once it is named.
    for (auto& [key, row] : now) {
        if (!row.file.empty())
            joining.push_back(std::move(row));
    }
    // The unordered map gives hash order, so the transfers are sorted by their place in the node's
    // list: indices 4, 1, 7 append as 1, 4, 7.
    std::sort(joining.begin(), joining.end(),
              [](const TransferRow& a, const TransferRow& b) { return a.index < b.index; });
    std::vector<ItemData> added;
    for (TransferRow& row : joining) {
        const ItemData key = KeyOf(row.operationId);
        m_names[key] = RowName(row);
        m_rows[key] = std::move(row);
        added.push_back(key);
    }
    AppendItems(added);

    // Only the rows whose cells changed are signalled.
    const bool changed = CListCtrlBase::RefreshRows() > 0 || !added.empty();
    // The base refresh returns more than zero when cells changed. With nothing changed and nothing
    // added, the order cannot have broken, so the check is skipped.
    if (!changed)
        return;
    // One pass over neighbouring pairs finds any break in order. For example, a row turning
    // Complete below a Transferring one gives a pair above 0 and a single full Resort.
    for (int row = 0; row + 1 < GetItemCount(); ++row) {
        if (CompareItems(GetItemData(row), GetItemData(row + 1)) > 0) {
            Resort();
            break;
        }
    }
}

// Refreshes at once, so the cleared rows leave now rather than on the next tick.
void CUIListCtrlFileProg::ClearDone() {
    if (!m_actions || !m_bound)
        return;
    m_actions->Transfers().ClearDone(m_kind);
    RefreshRows();
}

QString CUIListCtrlFileProg::GetCellText(ItemData item, int column) const {
    // Column 0 comes from m_names, not from the row, so with NameFollows false it keeps the text
    // it was added with.
    if (column == kColumnName) {
        auto it = m_names.find(item);
        return it == m_names.end() ? QString() : it->second;
    }
    const TransferRow* row = Find(item);
    if (!row)
        return {};
    switch (column) {
    case kColumnTask:
        return ui::StateWords(*row);
    case kColumnHost:
        return ui::FromCp932(row->peer);
    case kColumnSize:
        return QString::fromStdString(FormatInt64(row->size));
    case kColumnDone:
        return QString::fromStdString(FormatInt64(row->position));
    case kColumnPercent:
        return QString::number(row->percent);
    case kColumnRate:
        // A rate is measured while bytes move.
        return row->state == TransferState::Transferring ? QString::number(row->rateKBs)
                                                         : QString();
    case kColumnTimeLeft:
        return QString::fromStdString(TimeLeftText(row->secondsLeft));
    case kColumnMethod:
        return QString::fromStdString(ConnectionMethodText(*row));
    case kColumnMessage:
        return ui::MessageWords(*row);
    default:
        return {};
    }
}

// Sample texts for sizing a column: every state word, "100" for the percent, and as the widest
// time left 9999 h 59 min 59 s, which is 35,999,999 seconds.
QStringList CUIListCtrlFileProg::ColumnTexts(int column) const {
    QStringList texts;
    switch (column) {
    case kColumnTask:
        texts = ui::EveryStateWords();
        break;
    case kColumnPercent:
        texts.append(QStringLiteral("100"));
        break;
    case kColumnTimeLeft:
        texts.append(QString::fromStdString(TimeLeftText(9999 * 3600 + 59 * 60 + 59)));
        break;
    case kColumnMethod:
        // The longest of ConnectionMethodText.
        texts.append(QStringLiteral("Up (fallback) +Ctrl +Open"));
        break;
    default:
        break;
    }
    return texts;
}

int CUIListCtrlFileProg::MinimumColumnWidth(int column) const {
    // The percent column never gets narrower than the delegate's minimum; the other columns return
    // 0.
    return column == kColumnPercent ? CProgressDelegate::kMinimumWidth : 0;
}

void CUIListCtrlFileProg::GetCellColors(int row, int column, QColor& text, QColor&) const {
    // The background is left as it is. Every cell starts as plain text; only name and task cells
    // change it, and a task cell whose row the last refresh lacks stays plain.
    text = InkColour(kTextColor, ui::ListInk::Text);
    if (column == kColumnName) {
        text = InkColour(kNameColor, ui::ListInk::Name);
    } else if (column == kColumnTask) {
        if (const TransferRow* transfer = GetRow(row))
            text = InkColour(TaskColor(transfer->state, kTextColor), TaskInk(transfer->state));
    }
}

int CUIListCtrlFileProg::CompareColumn(const TransferRow& a, const TransferRow& b) const {
    // Name and host compare without case and the task by its shown words. The sizes go through
    // ThreeWay, while percent, rate and time left compare by difference. Method, message and any
    // other column give 0, so such rows compare equal.
    switch (SortColumn()) {
    case kColumnName:
        return CompareNoCase(a.file, b.file);
    case kColumnTask:
        return ui::StateWords(a).compare(ui::StateWords(b), Qt::CaseInsensitive);
    case kColumnHost:
        return CompareNoCase(a.peer, b.peer);
    case kColumnSize:
        return ThreeWay(a.size, b.size);
    case kColumnDone:
        return ThreeWay(a.position, b.position);
    case kColumnPercent:
        return a.percent - b.percent;
    case kColumnRate:
        return a.rateKBs - b.rateKBs;
    case kColumnTimeLeft:
        return a.secondsLeft - b.secondsLeft;
    default:
        return 0;
    }
}

// Keys without a stored row compare equal. The state decides first and ignores SortDescending;
// only within a state is the column order flipped. For example, two Transferring rows at 30 and 70
// percent give -40, which sorting descending turns into 40, so the 70 row comes first.
int CUIListCtrlFileProg::CompareItems(ItemData a, ItemData b) const {
    const TransferRow* ra = Find(a);
    const TransferRow* rb = Find(b);
    if (!ra || !rb)
        return 0;
    // Grouped by state whatever the direction.
    if (ra->state != rb->state)
        return ThreeWay(StateRank(ra->state), StateRank(rb->state));
    const int order = CompareColumn(*ra, *rb);
    return SortDescending() ? -order : order;
}

void CUIListCtrlFileProg::OnItemsRemoved(const std::vector<ItemData>& removed) {
    // Both maps drop the removed keys, so they hold only rows that the model still shows.
    for (ItemData key : removed) {
        m_names.erase(key);
        m_rows.erase(key);
    }
}
