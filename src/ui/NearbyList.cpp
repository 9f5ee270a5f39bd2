/*
 * Shows nearby nodes as rows keyed by values from a counter, one key per node name. m_keys maps a
 * name to its key and m_rows maps a key to that node's data. The base list holds only keys and
 * calls back into GetCellText, GetCellColors and CompareItems. Show reconciles each fresh snapshot
 * with the rows on screen, and OnItemsRemoved forgets the keys of rows the base list drops.
 */
#include "ui/NearbyList.h"

#include "ui/UiHelpers.h"

namespace ui {

NearbyList::NearbyList(QWidget* parent) : CUIListCommon(parent) {}

void NearbyList::SetUp() {
    CUIListCommon::SetUp();
    SetDarkLook();
    // Nothing is dropped on it, and one node is registered at a time.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    InsertColumn(tr("ニックネーム"), Qt::AlignLeft, 120);
    InsertColumn(tr("アドレス"), Qt::AlignLeft, 150);
    InsertColumn(tr("ポート"), Qt::AlignLeft, 55);
    InsertColumn(tr("状態"), Qt::AlignLeft, 60);
    // The default widths are listed in the order of the InsertColumn calls above.
    LoadWidthsByName("", {120, 150, 55, 60});
}

// Example: rows A and B are shown and the snapshot holds B and C. A's row is removed, B's data is
// replaced in place, and C gets a new key and joins at the end, after which the list is resorted.
void NearbyList::Show(const std::vector<NearbyRow>& rows) {
    std::unordered_map<ItemData, NearbyRow> now;
    std::vector<ItemData> order;
    for (const NearbyRow& row : rows) {
        // A name keeps its key while its row stays, so a node seen again maps to the same row.
        auto key = m_keys.find(row.name);
        if (key == m_keys.end())
            key = m_keys.emplace(row.name, m_nextKey++).first;
        order.push_back(key->second);
        now.emplace(key->second, row);
    }
    // Rows of nodes gone leave.
    std::vector<int> gone;
    for (int row = 0; row < GetItemCount(); ++row) {
        if (!now.count(ItemDataAt(row)))
            gone.push_back(row);
    }
    // After this removal, every remaining row's key is in now, so the lookup below finds it.
    // Erasing each one as it is handled leaves only the new nodes in now.
    RemoveItems(gone);
    // The rows that stay show the node as it is now.
    for (int row = 0; row < GetItemCount(); ++row) {
        auto it = now.find(ItemDataAt(row));
        m_rows[it->first] = std::move(it->second);
        now.erase(it);
    }
    // New nodes join at the end, in the order given.
    std::vector<ItemData> added;
    // Walking order rather than now keeps the snapshot's order for new nodes, because
    // unordered_map has no order.
    for (ItemData key : order) {
        auto it = now.find(key);
        if (it == now.end())
            continue;
        m_rows[key] = std::move(it->second);
        added.push_back(key);
    }
    AppendItems(added);
    // Every row is redrawn because rows that stayed may carry new data. A resort happens only when
    // rows were added.
    RefreshRows();
    if (!added.empty())
        Resort();
}

const NearbyRow* NearbyList::Find(ItemData key) const {
    auto it = m_rows.find(key);
    return it == m_rows.end() ? nullptr : &it->second;
}

const NearbyRow* NearbyList::RowAt(int index) const {
    // Indices out of range, negative ones included, give null.
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return Find(ItemDataAt(index));
}

const NearbyRow* NearbyList::SelectedRow() const {
    return RowAt(GetNextSelected(-1));
}

QString NearbyList::GetCellText(ItemData item, int column) const {
    const NearbyRow* row = Find(item);
    if (!row)
        return {};
    switch (column) {
    case kColumnNickname:
        return FromCp932(row->nickname);
    case kColumnAddress:
        return QString::fromStdString(row->host);
    case kColumnPort:
        return QString::number(row->port);
    case kColumnState:
        return row->registered ? tr("登録済") : QString();
    default:
        return {};
    }
}

QStringList NearbyList::ColumnTexts(int column) const {
    if (column == kColumnState)
        return {tr("登録済")};
    return {};
}

void NearbyList::GetCellColors(int, int column, QColor& text, QColor&) const {
    switch (column) {
    case kColumnNickname:
        text = InkColour(kDarkText, ListInk::Name);
        break;
    case kColumnState:
        text = InkColour(kRegisteredColor, ListInk::Registered);
        break;
    default:
        text = InkColour(Qt::white, ListInk::Text);
        break;
    }
}

// Ports compare as numbers, so 80 sorts before 443. Other columns compare their shown text in a
// locale-aware way. A missing row compares equal to anything.
int NearbyList::CompareItems(ItemData a, ItemData b) const {
    const NearbyRow* left = Find(a);
    const NearbyRow* right = Find(b);
    if (!left || !right)
        return 0;
    int order = 0;
    if (SortColumn() == kColumnPort)
        order = left->port < right->port ? -1 : left->port > right->port ? 1 : 0;
    else
        order = GetCellText(a, SortColumn()).localeAwareCompare(GetCellText(b, SortColumn()));
    return SortDescending() ? -order : order;
}

// Dropping the name from m_keys means a node that returns later gets a fresh key.
void NearbyList::OnItemsRemoved(const std::vector<ItemData>& removed) {
    for (ItemData key : removed) {
        auto it = m_rows.find(key);
        if (it == m_rows.end())
            continue;
        m_keys.erase(it->second.name);
        m_rows.erase(it);
    }
}

} // namespace ui
