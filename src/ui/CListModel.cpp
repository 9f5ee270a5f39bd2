#include "ui/CListModel.h"

#include "ui/CListCtrlBase.h"

#include <algorithm>
#include <cstring>
#include <numeric>

CListModel::CListModel(const CListCtrlBase& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list) {}

int CListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int CListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const ItemData item = m_items[static_cast<std::size_t>(row)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_list.GetCellText(item, column);
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        QColor text = m_list.palette().color(QPalette::Text);
        QColor background = m_list.palette().color(QPalette::Base);
        const QColor defaultText = text;
        const QColor defaultBackground = background;
        m_list.GetCellColors(row, column, text, background);
        if (role == Qt::ForegroundRole)
            return text == defaultText ? QVariant() : QVariant(text);
        return background == defaultBackground ? QVariant() : QVariant(background);
    }
    case Qt::TextAlignmentRole:
        return int(m_columns[static_cast<std::size_t>(column)].alignment | Qt::AlignVCenter);
    case kItemDataRole:
        return QVariant::fromValue(static_cast<qulonglong>(item));
    case kSortRole:
        return m_list.GetSortValue(item, column);
    default:
        return {};
    }
}

QVariant CListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<std::size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return int(m_columns[static_cast<std::size_t>(section)].alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags CListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void CListModel::SetKeepCells(bool keep) {
    m_keepCells = keep;
    // Rows kept from now on start with no cells: the next Refresh fills
    // them and signals them.
    if (keep)
        m_cells.resize(m_items.size());
    else
        m_cells.clear();
}

int CListModel::AddColumn(const QString& title, Qt::Alignment alignment) {
    const int column = static_cast<int>(m_columns.size());
    beginInsertColumns({}, column, column);
    m_columns.push_back({title, alignment});
    for (std::vector<Cell>& cells : m_cells)
        cells.resize(m_columns.size());
    endInsertColumns();
    return column;
}

std::vector<CListModel::Cell> CListModel::CellsOf(int row, ItemData item) const {
    std::vector<Cell> cells(m_columns.size());
    const QColor baseText = m_list.palette().color(QPalette::Text);
    const QColor baseBackground = m_list.palette().color(QPalette::Base);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const int column = static_cast<int>(c);
        cells[c].text = m_list.GetCellText(item, column);
        QColor text = baseText;
        QColor background = baseBackground;
        m_list.GetCellColors(row, column, text, background);
        cells[c].foreground = text.rgba();
        cells[c].background = background.rgba();
    }
    return cells;
}

int CListModel::AppendItems(const std::vector<ItemData>& items) {
    const int first = static_cast<int>(m_items.size());
    if (items.empty())
        return first;
    beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
    if (!m_keepCells) {
        m_items.insert(m_items.end(), items.begin(), items.end());
        if (!m_keys.empty())
            m_keys.resize(m_items.size());
        InvalidateIndex();
        endInsertRows();
        return first;
    }
    m_items.reserve(m_items.size() + items.size());
    m_cells.reserve(m_items.size() + items.size());
    for (ItemData item : items) {
        const int row = static_cast<int>(m_items.size());
        // The row is in place before its cells are asked for: colours may
        // depend on the row's item.
        m_items.push_back(item);
        m_cells.push_back(CellsOf(row, item));
        if (m_indexValid)
            m_index.emplace(item, row);
    }
    if (!m_keys.empty())
        m_keys.resize(m_items.size());
    endInsertRows();
    return first;
}

std::vector<CListModel::ItemData> CListModel::RemoveRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= rowCount(); }),
        rows.end());
    std::vector<ItemData> removed;
    removed.reserve(rows.size());
    // Runs from the bottom up, so the rows above keep their numbers.
    std::size_t end = rows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        const int first = rows[begin];
        const int last = rows[end - 1];
        beginRemoveRows({}, first, last);
        for (int r = last; r >= first; --r)
            removed.push_back(m_items[static_cast<std::size_t>(r)]);
        m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
        if (!m_cells.empty())
            m_cells.erase(m_cells.begin() + first, m_cells.begin() + last + 1);
        if (!m_keys.empty()) {
            for (int r = first; r <= last; ++r)
                ForgetKey(static_cast<std::size_t>(r));
            m_keys.erase(m_keys.begin() + first, m_keys.begin() + last + 1);
        }
        endRemoveRows();
        end = begin;
    }
    if (!removed.empty())
        InvalidateIndex();
    if (m_items.empty()) {
        // An emptied list (a new search) lets its keys go with its rows.
        m_keys = {};
        m_keyText = {};
        m_keyBytesInUse = 0;
    }
    return removed;
}

int CListModel::FindItem(ItemData item) const {
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(m_items.size());
        for (std::size_t r = 0; r < m_items.size(); ++r)
            m_index.emplace(m_items[r], static_cast<int>(r));
        m_indexValid = true;
    }
    auto it = m_index.find(item);
    return it == m_index.end() ? -1 : it->second;
}

int CListModel::Refresh() {
    const int rows = rowCount();
    if (rows == 0 || m_columns.empty() || !m_keepCells)
        return 0;
    std::vector<char> changed(static_cast<std::size_t>(rows), 0);
    int changedCount = 0;
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell>& kept = m_cells[static_cast<std::size_t>(r)];
        std::vector<Cell> cells = CellsOf(r, m_items[static_cast<std::size_t>(r)]);
        if (cells != kept) {
            if (!m_keys.empty() && FilterCellsDiffer(kept, cells))
                ForgetKey(static_cast<std::size_t>(r));
            kept = std::move(cells);
            changed[static_cast<std::size_t>(r)] = 1;
            ++changedCount;
        }
    }
    if (changedCount == 0)
        return 0;
    const int lastColumn = columnCount() - 1;
    if (changedCount * 2 > rows) {
        emit dataChanged(index(0, 0), index(rows - 1, lastColumn));
        return 1;
    }
    int signals_ = 0;
    for (int r = 0; r < rows;) {
        if (!changed[static_cast<std::size_t>(r)]) {
            ++r;
            continue;
        }
        int last = r;
        while (last + 1 < rows && changed[static_cast<std::size_t>(last + 1)])
            ++last;
        emit dataChanged(index(r, 0), index(last, lastColumn));
        ++signals_;
        r = last + 1;
    }
    return signals_;
}

void CListModel::SortRows(const std::function<bool(ItemData, ItemData)>& less) {
    const std::size_t n = m_items.size();
    if (n < 2)
        return;
    // A bottom-up merge sort: stable, and every index it touches is bounded by
    // the run lengths alone, whatever `less` answers. (The library's sorts
    // assume a consistent comparison and may run off the range without one.)
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> merged(n);
    auto before = [&](int a, int b) {
        return less(m_items[static_cast<std::size_t>(a)], m_items[static_cast<std::size_t>(b)]);
    };
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left, j = mid, out = left;
            while (i < mid && j < right)
                merged[out++] = before(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid)
                merged[out++] = order[i++];
            while (j < right)
                merged[out++] = order[j++];
        }
        order.swap(merged);
    }
    ApplyOrder(order);
}

void CListModel::SortRowsByKey(const std::function<std::uint32_t(ItemData)>& key, bool descending) {
    const std::size_t n = m_items.size();
    if (n < 2)
        return;
    // A counting sort: stable, one pass to count, one to place.
    std::vector<std::uint32_t> keys(n);
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = key(m_items[i]);
        most = std::max(most, keys[i]);
    }
    if (descending) {
        for (std::uint32_t& k : keys)
            k = most - k;
    }
    std::vector<int> starts(static_cast<std::size_t>(most) + 2, 0);
    for (std::uint32_t k : keys)
        ++starts[static_cast<std::size_t>(k) + 1];
    for (std::size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    std::vector<int> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[static_cast<std::size_t>(starts[keys[i]]++)] = static_cast<int>(i);
    ApplyOrder(order);
}

void CListModel::ApplyOrder(const std::vector<int>& order) {
    const std::size_t n = m_items.size();
    bool moved = false;
    for (std::size_t i = 0; i < n && !moved; ++i)
        moved = order[i] != static_cast<int>(i);
    if (!moved)
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(n);
    std::vector<ItemData> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto from = static_cast<std::size_t>(order[i]);
        newRowOf[from] = static_cast<int>(i);
        items[i] = m_items[from];
    }
    m_items = std::move(items);
    if (!m_cells.empty()) {
        std::vector<std::vector<Cell>> cells(n);
        for (std::size_t i = 0; i < n; ++i)
            cells[i] = std::move(m_cells[static_cast<std::size_t>(order[i])]);
        m_cells = std::move(cells);
    }
    if (!m_keys.empty()) {
        std::vector<KeySpan> keys(n);
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = m_keys[static_cast<std::size_t>(order[i])];
        m_keys = std::move(keys);
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from)
        to.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(from, to);
    InvalidateIndex();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool CListModel::FilterCellsDiffer(const std::vector<Cell>& before,
                                   const std::vector<Cell>& after) const {
    const std::vector<int>& columns = m_list.FilterColumns();
    if (columns.empty() || before.size() != after.size())
        return before != after;
    return std::any_of(columns.begin(), columns.end(), [&](int c) {
        const auto at = static_cast<std::size_t>(c);
        return at < before.size() && before[at].text != after[at].text;
    });
}

void CListModel::ForgetKey(std::size_t row) {
    KeySpan& span = m_keys[row];
    if (span.size != kNoKey)
        m_keyBytesInUse -= span.size;
    span = KeySpan{};
}

std::string_view CListModel::FilterKey(std::size_t row) const {
    if (m_keys.size() != m_items.size())
        m_keys.resize(m_items.size());
    KeySpan& span = m_keys[row];
    if (span.size == kNoKey) {
        // The bytes of keys made again or of rows gone are dropped once they
        // outnumber the bytes in use.
        const std::size_t unused = m_keyText.size() - m_keyBytesInUse;
        if (unused > m_keyBytesInUse + 65536 || m_keyText.size() > UINT32_MAX / 2) {
            std::string text;
            text.reserve(m_keyBytesInUse);
            for (KeySpan& kept : m_keys) {
                if (kept.size == kNoKey)
                    continue;
                const std::size_t begin = text.size();
                text.append(m_keyText, kept.begin, kept.size);
                kept.begin = static_cast<std::uint32_t>(begin);
            }
            m_keyText = std::move(text);
            if (m_keyText.size() > UINT32_MAX / 2) {
                m_keys.assign(m_items.size(), KeySpan{});
                m_keyText.clear();
                m_keyBytesInUse = 0;
            }
        }
        const std::size_t begin = m_keyText.size();
        m_list.AppendFilterKey(m_items[row], m_keyText);
        const std::size_t size = std::min<std::size_t>(m_keyText.size() - begin, kNoKey - 1);
        span.begin = static_cast<std::uint32_t>(begin);
        span.size = static_cast<std::uint32_t>(size);
        m_keyBytesInUse += size;
    }
    return std::string_view(m_keyText).substr(span.begin, span.size);
}

bool CListModel::RowHasText(int row, std::string_view needle) const {
    if (row < 0 || row >= rowCount())
        return false;
    if (needle.empty())
        return true;
    const std::string_view key = FilterKey(static_cast<std::size_t>(row));
    return memmem(key.data(), key.size(), needle.data(), needle.size()) != nullptr;
}

void CListModel::PrepareFilterKeys() const {
    for (std::size_t r = 0; r < m_items.size(); ++r)
        FilterKey(r);
}
