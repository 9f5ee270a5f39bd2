#include "ui/CUIListCtrlFileProg.h"

#include "app/CNodeActions.h"
#include "app/TransferText.h"
#include "net/CBaseSockOpeList.h"
#include "net/CReceiveDownNodeSock.h"
#include "net/SockState.h"
#include "platform/Timer.h"
#include "store/CStringArrayData.h"
#include "store/TextUtil.h"
#include "ui/CProgressDelegate.h"
#include "ui/Language.h"
#include "ui/UiHelpers.h"

#include <QCoreApplication>
#include <QPalette>

namespace {

template <class T> int ThreeWay(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

CUIListCtrlFileProg::CUIListCtrlFileProg(QWidget* parent) : CUIListCommon(parent) {
    SetSortOrder(kColumnName, false);
    SetFilterColumns({kColumnName, kColumnHost});
    // The timers of the engine clock are exact: a tick comes when exactly
    // the period has passed, and it must count as a second gone.
    m_interval.SetInterval(kRefreshMs - 1);
}

CUIListCtrlFileProg::~CUIListCtrlFileProg() = default;

CListModel::ItemData CUIListCtrlFileProg::KeyOf(const CBaseSockOpe* ope) {
    return static_cast<ItemData>(ope->GetId());
}

QColor CUIListCtrlFileProg::TaskColor(int state, const QColor& fallback) {
    switch (state) {
    case kStateComplete:
        return kCompleteColor;
    case kStateIncomplete:
        return kIncompleteColor;
    case kStateConnecting:
    case kStateConnected:
    case kStateWaiting:
        return kBusyColor;
    case kStateTransferring:
        return kTransferringColor;
    case kStateRegistered:
        return kRegisteredColor;
    default:
        return fallback;
    }
}

ui::ListInk CUIListCtrlFileProg::TaskInk(int state) {
    switch (state) {
    case kStateComplete:
        return ui::ListInk::Complete;
    case kStateIncomplete:
        return ui::ListInk::Incomplete;
    case kStateConnecting:
    case kStateConnected:
    case kStateWaiting:
        return ui::ListInk::Busy;
    case kStateTransferring:
        return ui::ListInk::Transferring;
    case kStateRegistered:
        return ui::ListInk::Registered;
    default:
        return ui::ListInk::Text;
    }
}

void CUIListCtrlFileProg::IndexList() const {
    m_positions.clear();
    if (!m_list)
        return;
    m_positions.reserve(m_list->GetSize());
    for (std::size_t i = 0; i < m_list->GetSize(); ++i)
        m_positions.emplace(KeyOf(m_list->GetAt(i)), i);
}

CBaseSockOpe* CUIListCtrlFileProg::Find(ItemData key) const {
    if (!m_list)
        return nullptr;
    // The remembered position is checked against the list as it is now, so
    // an entry the list has deleted is never followed.
    auto at = [&]() -> CBaseSockOpe* {
        auto it = m_positions.find(key);
        if (it == m_positions.end() || it->second >= m_list->GetSize())
            return nullptr;
        CBaseSockOpe* ope = m_list->GetAt(it->second);
        return KeyOf(ope) == key ? ope : nullptr;
    };
    if (CBaseSockOpe* ope = at())
        return ope;
    IndexList();
    return at();
}

int CUIListCtrlFileProg::ListIndexOf(ItemData key) const {
    if (!Find(key))
        return -1;
    return static_cast<int>(m_positions.at(key));
}

std::vector<CListModel::ItemData> CUIListCtrlFileProg::SelectedKeys() const {
    std::vector<ItemData> keys;
    for (int row : GetSelectedIndices())
        keys.push_back(GetItemData(row));
    return keys;
}

CBaseSock* CUIListCtrlFileProg::SocketOf(ItemData key) const {
    CBaseSockOpe* ope = Find(key);
    return ope ? ope->GetDataSock() : nullptr;
}

CBaseSockOpe* CUIListCtrlFileProg::GetEntry(int index) const {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return Find(GetItemData(index));
}

CBaseSock* CUIListCtrlFileProg::GetSocket(int index) const {
    CBaseSockOpe* ope = GetEntry(index);
    return ope ? ope->GetDataSock() : nullptr;
}

void CUIListCtrlFileProg::BindList(CBaseSockOpeList* list, TransferList kind) {
    m_list = list;
    m_kind = kind;
    m_positions.clear();
    DeleteAllItems();
    RefreshRows();
}

QString CUIListCtrlFileProg::RowName(const CBaseSock& socket) const {
    return ui::FromCp932(socket.GetItemName());
}

int CUIListCtrlFileProg::AddRow(CBaseSockOpe* ope) {
    if (!ope || !ope->GetDataSock())
        return -1;
    m_names[KeyOf(ope)] = RowName(*ope->GetDataSock());
    return AppendItem(KeyOf(ope));
}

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
    if (!HasDarkLook() || DesktopColours())
        return;
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Text, kTextColor);
    setPalette(p);
}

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
    m_timer = m_timerFactory->MakeTimer([this] { OnTimer(); });
    m_timer->Start(kRefreshMs, true);
}

void CUIListCtrlFileProg::OnTimer() {
    if (!m_interval.IntervalPassed())
        return;
    m_interval.Reset();
    if (!m_list)
        return;
    m_list->Schedule();
    RefreshRows();
}

void CUIListCtrlFileProg::RemoveLetGoRows() {
    std::vector<int> gone;
    for (int row = 0; row < GetItemCount(); ++row) {
        CBaseSock* socket = GetSocket(row);
        if (!socket || socket->GetState() == kStateDead)
            gone.push_back(row);
    }
    RemoveItems(gone);
}

void CUIListCtrlFileProg::RefreshRows() {
    if (!m_list)
        return;
    RemoveLetGoRows();

    std::vector<ItemData> added;
    for (CBaseSockOpe* ope : *m_list) {
        CBaseSock* socket = ope->GetDataSock();
        if (!socket || socket->GetState() == kStateDead || FindItemByData(KeyOf(ope)) >= 0)
            continue;
        // An operation whose file is not named yet joins on a later tick.
        if (socket->GetItemName().empty())
            continue;
        m_names[KeyOf(ope)] = RowName(*socket);
        added.push_back(KeyOf(ope));
    }
    AppendItems(added);

    // The change marks say a connection has news; the first one found is
    // enough to look at every row (the others keep their marks).
    bool changed = !added.empty();
    for (int row = 0; row < GetItemCount() && !changed; ++row) {
        CBaseSock* socket = GetSocket(row);
        changed = socket && socket->TakeChanged();
    }
    // A file name can come late (an up-mode download learns it from its
    // peer); fetched lists keep the name they were added with.
    for (int row = 0; row < GetItemCount(); ++row) {
        CBaseSock* socket = GetSocket(row);
        if (!socket)
            continue;
        if (dynamic_cast<CReceiveDownNodeSock*>(socket))
            break;
        const QString name = ui::FromCp932(socket->GetItemName());
        QString& shown = m_names[GetItemData(row)];
        if (shown != name)
            shown = name;
    }
    // Only the rows whose cells changed are signalled.
    changed = CListCtrlBase::RefreshRows() > 0 || changed;
    if (!changed)
        return;
    for (int row = 0; row + 1 < GetItemCount(); ++row) {
        if (CompareItems(GetItemData(row), GetItemData(row + 1)) > 0) {
            Resort();
            break;
        }
    }
}

void CUIListCtrlFileProg::ClearDone() {
    if (!m_list)
        return;
    if (m_actions)
        m_actions->Transfers().ClearDone(m_kind);
    RemoveLetGoRows();
}

QString CUIListCtrlFileProg::GetCellText(ItemData item, int column) const {
    if (column == kColumnName) {
        auto it = m_names.find(item);
        return it == m_names.end() ? QString() : it->second;
    }
    CBaseSockOpe* ope = Find(item);
    CBaseSock* socket = ope ? ope->GetDataSock() : nullptr;
    if (!socket)
        return {};
    const CItemSockInfo& info = socket->GetItemInfo();
    switch (column) {
    case kColumnTask:
        return ui::StateText(socket->GetStateText());
    case kColumnHost:
        return ui::FromCp932(socket->GetDisplayName());
    case kColumnSize:
        return QString::fromStdString(FormatInt64(info.GetSize()));
    case kColumnDone:
        return QString::fromStdString(FormatInt64(info.GetPosition()));
    case kColumnPercent:
        return QString::number(info.GetPercent());
    case kColumnRate:
        return socket->IsOpen() ? QString::number(socket->GetRate()) : QString();
    case kColumnTimeLeft:
        return QString::fromStdString(TimeLeftText(socket->GetSecondsLeft()));
    case kColumnMethod: {
        TransferRow row;
        return m_actions && m_actions->Views().FindTransfer(m_kind, ope->GetId(), row)
                   ? QString::fromStdString(ConnectionMethodText(row))
                   : QString();
    }
    case kColumnMessage:
        return ui::ErrorText(socket->GetErrorText());
    default:
        return {};
    }
}

QStringList CUIListCtrlFileProg::ColumnTexts(int column) const {
    QStringList texts;
    switch (column) {
    case kColumnTask:
        for (const std::string& state : EveryStateText())
            texts.append(ui::StateText(state));
        break;
    case kColumnPercent:
        texts.append(QStringLiteral("100"));
        break;
    case kColumnTimeLeft:
        texts.append(QString::fromStdString(TimeLeftText(9999 * 3600 + 59 * 60 + 59)));
        break;
    case kColumnMethod:
        // The longest of ConnectionMethodText.
        texts.append(QStringLiteral("Up +Ctrl +Open"));
        break;
    default:
        break;
    }
    return texts;
}

int CUIListCtrlFileProg::MinimumColumnWidth(int column) const {
    return column == kColumnPercent ? CProgressDelegate::kMinimumWidth : 0;
}

void CUIListCtrlFileProg::GetCellColors(int row, int column, QColor& text, QColor&) const {
    text = InkColour(kTextColor, ui::ListInk::Text);
    if (column == kColumnName) {
        text = InkColour(kNameColor, ui::ListInk::Name);
    } else if (column == kColumnTask) {
        if (CBaseSock* socket = GetSocket(row)) {
            const int state = socket->GetState();
            text = InkColour(TaskColor(state, kTextColor), TaskInk(state));
        }
    }
}

int CUIListCtrlFileProg::CompareColumn(const CBaseSock& a, const CBaseSock& b) const {
    const CItemSockInfo& ia = a.GetItemInfo();
    const CItemSockInfo& ib = b.GetItemInfo();
    switch (SortColumn()) {
    case kColumnName:
        return CompareNoCase(a.GetItemName(), b.GetItemName());
    case kColumnTask:
        return CompareNoCase(a.GetStateText(), b.GetStateText());
    case kColumnHost:
        return CompareNoCase(a.GetDisplayName(), b.GetDisplayName());
    case kColumnSize:
        return ThreeWay(ia.GetSize(), ib.GetSize());
    case kColumnDone:
        return ThreeWay(ia.GetPosition(), ib.GetPosition());
    case kColumnPercent:
        return ia.GetPercent() - ib.GetPercent();
    case kColumnRate:
        return a.GetRate() - b.GetRate();
    case kColumnTimeLeft:
        return a.GetSecondsLeft() - b.GetSecondsLeft();
    default:
        return 0;
    }
}

int CUIListCtrlFileProg::CompareItems(ItemData a, ItemData b) const {
    CBaseSock* sa = SocketOf(a);
    CBaseSock* sb = SocketOf(b);
    if (!sa || !sb)
        return 0;
    // Grouped by state whatever the direction.
    if (sa->GetState() != sb->GetState())
        return sa->GetState() - sb->GetState();
    const int order = CompareColumn(*sa, *sb);
    return SortDescending() ? -order : order;
}

void CUIListCtrlFileProg::OnItemsRemoved(const std::vector<ItemData>& removed) {
    for (ItemData key : removed)
        m_names.erase(key);
}
