/*
 * Serves a list's rows to Qt views as a table whose rows are ItemData values, with text, colours
 * and sort values asked of the owning CListCtrlBase. While a filter is active, m_shown maps view
 * rows to list rows and m_viewRowOf maps them back, and every add, remove, sort and refilter keeps
 * both maps and the persistent indexes in step. Each row's filter key is a span in one shared byte
 * buffer, made on first use, in bulk before filtering, or in timed slices while idle. With kept
 * cells on, Refresh compares fresh cells with stored ones and signals only the rows that changed.
 */
#include "ui/CListModel.h"

#include "ui/CListCtrlBase.h"
#include "ui/FilterFold.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <numeric>

CListModel::CListModel(const CListCtrlBase& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list) {
    // A zero-interval timer fires whenever the event loop is free, so MakeKeysWhileIdle runs in
    // slices between events; the single-shot delay starts it only once rows stop arriving.
    m_idleKeys.setInterval(0);
    connect(&m_idleKeys, &QTimer::timeout, this, &CListModel::MakeKeysWhileIdle);
    m_idleDelay.setSingleShot(true);
    m_idleDelay.setInterval(kIdleDelayMs);
    connect(&m_idleDelay, &QTimer::timeout, &m_idleKeys, qOverload<>(&QTimer::start));
}

int CListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The view sees only the shown rows while filtering, and every list row otherwise.
    return static_cast<int>(m_filtering ? m_shown.size() : m_items.size());
}

int CListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Rows from the view are view rows; checkIndex has bounded the row by rowCount, so ListRow
    // finds a real list row.
    const int row = ListRow(index.row());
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
        // Colours are asked for by list row, while text is asked for by item.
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
    // Only the root accepts drops; the rows themselves take none.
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
    // Every kept row grows to the new column count; the new cell is empty until the next Refresh
    // fills it.
    for (std::vector<Cell>& cells : m_cells)
        cells.resize(m_columns.size());
    endInsertColumns();
    return column;
}

std::vector<CListModel::Cell> CListModel::CellsOf(int row, ItemData item) const {
    std::vector<Cell> cells(m_columns.size());
    // Colours are stored as rgba values, so Refresh compares them exactly.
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

// Returns the first list row of the new items, which is also the list size when there are no
// items.
int CListModel::AppendItems(const std::vector<ItemData>& items) {
    const int first = static_cast<int>(m_items.size());
    if (items.empty())
        return first;
    if (m_keysWhenIdle) {
        // Once the rows have been laid out and shown, and the user reads
        // them.
        if (!m_idleKeys.isActive() && !m_idleDelay.isActive())
            m_idleRow = static_cast<std::size_t>(first);
        m_idleKeys.stop();
        // Each batch restarts the delay, so a steady stream of rows keeps the idle work from
        // starting.
        m_idleDelay.start();
    }
    // The view's rows grow by the new rows the filter shows; the list rows
    // are in place before the view hears of them.
    const int viewFirst = rowCount();
    if (!m_filtering)
        beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
    if (!m_keepCells) {
        m_items.insert(m_items.end(), items.begin(), items.end());
        InvalidateIndex();
    } else {
        m_items.reserve(m_items.size() + items.size());
        m_cells.reserve(m_items.size() + items.size());
        for (ItemData item : items) {
            const int row = static_cast<int>(m_items.size());
            // The row is in place before its cells are asked for: colours
            // may depend on the row's item.
            m_items.push_back(item);
            m_cells.push_back(CellsOf(row, item));
            // The existing lookup is extended row by row; emplace keeps an earlier row if the item
            // is already present.
            if (m_indexValid)
                m_index.emplace(item, row);
        }
    }
    // Once keys are in use, m_keys stays as long as m_items; the new rows get default spans, and
    // their keys are made when first asked for.
    if (!m_keys.empty())
        m_keys.resize(m_items.size());
    if (!m_filtering) {
        endInsertRows();
        return first;
    }
    std::vector<int> shown;
    for (int row = first; row < static_cast<int>(m_items.size()); ++row) {
        // Testing a new row builds its key at this point.
        if (RowHasText(row, m_needle))
            shown.push_back(row);
    }
    // New list rows start out hidden (-1) until they are placed below.
    m_viewRowOf.resize(m_items.size(), -1);
    if (shown.empty())
        return first;
    beginInsertRows({}, viewFirst, viewFirst + static_cast<int>(shown.size()) - 1);
    for (int row : shown) {
        m_viewRowOf[static_cast<std::size_t>(row)] = static_cast<int>(m_shown.size());
        m_shown.push_back(row);
    }
    endInsertRows();
    return first;
}

// Takes list rows and returns the removed items in descending row order. The input is cleaned
// first: {5, 2, 5, -1} becomes {2, 5}.
std::vector<CListModel::ItemData> CListModel::RemoveRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = ListCount();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= count; }),
               rows.end());
    std::vector<ItemData> removed;
    if (rows.empty())
        return removed;
    removed.reserve(rows.size());
    // The view rows that go, each run from the bottom up (so the rows above
    // keep their numbers) with one signal. While the view hears of them,
    // the list rows are all still there.
    std::vector<int> viewRows;
    viewRows.reserve(rows.size());
    // Hidden rows have no view row and send no signal. Because m_shown is ascending, viewRows
    // stays sorted.
    for (int row : rows) {
        const int view = ViewRow(row);
        if (view >= 0)
            viewRows.push_back(view);
    }
    std::size_t end = viewRows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        // This widens backwards over a run of consecutive view rows. For {1, 2, 3, 7}, row 7 is
        // signalled first and then rows 1 to 3.
        while (begin > 0 && viewRows[begin - 1] == viewRows[begin] - 1)
            --begin;
        const int first = viewRows[begin];
        const int last = viewRows[end - 1];
        beginRemoveRows({}, first, last);
        if (m_filtering) {
            // While filtering, only the view mapping shrinks here; the list rows are compacted
            // after all signals.
            m_shown.erase(m_shown.begin() + first, m_shown.begin() + last + 1);
        } else {
            // Without a filter the list rows are the view rows.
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
        }
        endRemoveRows();
        end = begin;
    }
    if (m_filtering) {
        // The list rows go in one pass (hidden ones without a word); the
        // shown ones are numbered again.
        std::vector<char> gone(m_items.size(), 0);
        // Walking from the end keeps the removed items in descending row order, as in the
        // unfiltered path.
        for (std::size_t i = rows.size(); i-- > 0;) {
            const auto row = static_cast<std::size_t>(rows[i]);
            gone[row] = 1;
            removed.push_back(m_items[row]);
        }
        // newRow maps each surviving old row to its compacted number; removed rows keep -1.
        std::vector<int> newRow(m_items.size(), -1);
        std::size_t kept = 0;
        for (std::size_t r = 0; r < m_items.size(); ++r) {
            if (gone[r]) {
                if (!m_keys.empty())
                    ForgetKey(r);
                continue;
            }
            newRow[r] = static_cast<int>(kept);
            m_items[kept] = m_items[r];
            if (!m_cells.empty())
                m_cells[kept] = std::move(m_cells[r]);
            if (!m_keys.empty())
                m_keys[kept] = m_keys[r];
            ++kept;
        }
        m_items.resize(kept);
        if (!m_cells.empty())
            m_cells.resize(kept);
        if (!m_keys.empty())
            m_keys.resize(kept);
        for (int& row : m_shown)
            row = newRow[static_cast<std::size_t>(row)];
        IndexShown();
    }
    // Rows after each removed one have shifted, so the item lookup cannot stay valid.
    InvalidateIndex();
    if (m_items.empty()) {
        // An emptied list (a new search) lets its keys go with its rows.
        m_keys = {};
        m_keyText = {};
        m_keyBytesInUse = 0;
        m_idleKeys.stop();
        m_idleDelay.stop();
    }
    return removed;
}

// Rebuilds the item-to-row lookup lazily, and returns -1 for an unknown item. For an item held by
// several rows, emplace keeps the first row.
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

// Returns the number of dataChanged signals it sent, or 0 when cells are not kept.
int CListModel::Refresh() {
    const int rows = ListCount();
    if (rows == 0 || m_columns.empty() || !m_keepCells)
        return 0;
    std::vector<char> changed(static_cast<std::size_t>(rows), 0);
    int changedCount = 0;
    bool keysChanged = false;
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell>& kept = m_cells[static_cast<std::size_t>(r)];
        std::vector<Cell> cells = CellsOf(r, m_items[static_cast<std::size_t>(r)]);
        if (cells != kept) {
            // A key is dropped only when text in a filter column changed; colour changes leave it
            // alone.
            if (!m_keys.empty() && FilterCellsDiffer(kept, cells)) {
                ForgetKey(static_cast<std::size_t>(r));
                keysChanged = true;
            }
            kept = std::move(cells);
            changed[static_cast<std::size_t>(r)] = 1;
            ++changedCount;
        }
    }
    if (changedCount == 0)
        return 0;
    // A row whose key changed may come or go.
    if (m_filtering && keysChanged) {
        bool moves = false;
        // One row that would appear or disappear is enough to rebuild the whole shown list;
        // RowHasText remakes the key forgotten above.
        for (int r = 0; r < rows && !moves; ++r) {
            if (changed[static_cast<std::size_t>(r)])
                moves = RowHasText(r, m_needle) != (ViewRow(r) >= 0);
        }
        if (moves)
            Refilter();
    }
    if (!m_filtering)
        return SignalChanged(changed);
    // Change flags move from list rows to view rows, so hidden rows send no signal.
    std::vector<char> changedShown(m_shown.size(), 0);
    for (std::size_t v = 0; v < m_shown.size(); ++v)
        changedShown[v] = changed[static_cast<std::size_t>(m_shown[v])];
    return SignalChanged(changedShown);
}

int CListModel::SignalChanged(const std::vector<char>& changed) {
    const int shown = static_cast<int>(changed.size());
    const int count = static_cast<int>(std::count(changed.begin(), changed.end(), 1));
    if (count == 0)
        return 0;
    const int lastColumn = columnCount() - 1;
    // When more than half of the rows changed, one signal covers them all. For 10 rows with 6
    // changed, that is one signal; with rows 1, 2, 5 and 9 changed, it is three: 1–2, 5 and 9.
    if (count * 2 > shown) {
        emit dataChanged(index(0, 0), index(shown - 1, lastColumn));
        return 1;
    }
    int signals_ = 0;
    for (int r = 0; r < shown;) {
        if (!changed[static_cast<std::size_t>(r)]) {
            ++r;
            continue;
        }
        int last = r;
        while (last + 1 < shown && changed[static_cast<std::size_t>(last) + 1])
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
    // Run widths double each pass (1, 2, 4, ...), and each pass merges neighbouring runs from
    // order into merged.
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
        // Flipping every key against the largest one turns the ascending placement into a
        // descending one, and ties still keep their order.
        for (std::uint32_t& k : keys)
            k = most - k;
    }
    // Counts go one slot up, so after the prefix sum each slot holds the start of its key. For
    // keys {2, 0, 2}, the counts are [0, 1, 0, 2] and the starts [0, 1, 1, 3], giving order [1, 0,
    // 2].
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

// order[i] is the old list row that moves to row i.
void CListModel::ApplyOrder(const std::vector<int>& order) {
    const std::size_t n = m_items.size();
    bool moved = false;
    // An unchanged order sends no layout signals.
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
    // The view row each old view row moves to.
    std::vector<int> newViewRow;
    if (m_filtering) {
        // The same rows stay shown but are listed in their new order, and m_viewRowOf is rebuilt
        // to match.
        const std::vector<int> oldShown = std::move(m_shown);
        std::vector<char> shown(n, 0);
        for (int row : oldShown)
            shown[static_cast<std::size_t>(newRowOf[static_cast<std::size_t>(row)])] = 1;
        m_shown.clear();
        for (std::size_t r = 0; r < n; ++r) {
            if (shown[r])
                m_shown.push_back(static_cast<int>(r));
        }
        IndexShown();
        newViewRow.resize(oldShown.size());
        // The old view row v moves to the view row of its list row's new position.
        for (std::size_t v = 0; v < oldShown.size(); ++v)
            newViewRow[v] = m_viewRowOf[static_cast<std::size_t>(
                newRowOf[static_cast<std::size_t>(oldShown[v])])];
    } else {
        newViewRow = std::move(newRowOf);
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Selection and current index follow their rows to their new places.
    for (const QModelIndex& old : from)
        to.append(index(newViewRow[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(from, to);
    InvalidateIndex();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Returns -1 for a row out of range, or for one hidden by the filter.
int CListModel::ViewRow(int listRow) const {
    if (listRow < 0 || listRow >= ListCount())
        return -1;
    return m_filtering ? m_viewRowOf[static_cast<std::size_t>(listRow)] : listRow;
}

int CListModel::ListRow(int viewRow) const {
    if (viewRow < 0 || viewRow >= rowCount())
        return -1;
    return m_filtering ? m_shown[static_cast<std::size_t>(viewRow)] : viewRow;
}

// Rebuilds the reverse map; every unshown list row gets -1.
void CListModel::IndexShown() {
    m_viewRowOf.assign(m_items.size(), -1);
    for (std::size_t v = 0; v < m_shown.size(); ++v)
        m_viewRowOf[static_cast<std::size_t>(m_shown[v])] = static_cast<int>(v);
}

void CListModel::SetFilter(const QString& text) {
    if (text == m_filterText)
        return;
    m_filterText = text;
    std::string needle = ui::FoldForFilter(QStringView(text).trimmed());
    // A row's key puts a line break between its texts; no typed character
    // of that kind may reach across it.
    std::erase_if(needle, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // A text that folds to the same needle, such as one with added blanks, is only recorded.
    if (needle == m_needle)
        return;
    m_needle = std::move(needle);
    // Keys for all rows are made in one reserved pass before Refilter tests each row.
    if (!m_needle.empty())
        PrepareFilterKeys();
    Refilter();
}

void CListModel::Refilter() {
    emit layoutAboutToBeChanged();
    // Where the persistent indexes (selection, current row) stand in the
    // list before the change.
    const QModelIndexList from = persistentIndexList();
    // List rows are captured before m_filtering changes, because ListRow depends on it.
    std::vector<int> listRows;
    listRows.reserve(static_cast<std::size_t>(from.size()));
    for (const QModelIndex& old : from)
        listRows.push_back(ListRow(old.row()));

    m_filtering = !m_needle.empty();
    m_shown.clear();
    if (m_filtering) {
        for (int r = 0; r < ListCount(); ++r) {
            if (RowHasText(r, m_needle))
                m_shown.push_back(r);
        }
        IndexShown();
    } else {
        m_shown = {};
        m_viewRowOf = {};
    }

    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int view = ViewRow(listRows[static_cast<std::size_t>(i)]);
        // Rows the new filter hides lose their persistent indexes.
        to.append(view < 0 ? QModelIndex() : index(view, from[i].column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

bool CListModel::FilterCellsDiffer(const std::vector<Cell>& before,
                                   const std::vector<Cell>& after) const {
    const std::vector<int>& columns = m_list.FilterColumns();
    // Without named filter columns, or with a width mismatch, any difference counts, colours
    // included.
    if (columns.empty() || before.size() != after.size())
        return before != after;
    return std::any_of(columns.begin(), columns.end(), [&](int c) {
        const auto at = static_cast<std::size_t>(c);
        return at < before.size() && before[at].text != after[at].text;
    });
}

// The span's bytes stay in m_keyText but stop counting as in use, and FilterKey's compaction later
// reclaims them.
void CListModel::ForgetKey(std::size_t row) {
    KeySpan& span = m_keys[row];
    if (span.size != kNoKey)
        m_keyBytesInUse -= span.size;
    span = KeySpan{};
}

std::string_view CListModel::FilterKey(std::size_t row) const {
    // m_keys may lag behind m_items after rows were added.
    if (m_keys.size() != m_items.size())
        m_keys.resize(m_items.size());
    KeySpan& span = m_keys[row];
    if (span.size == kNoKey) {
        // The bytes of keys made again or of rows gone are dropped once they
        // outnumber the bytes in use.
        const std::size_t unused = m_keyText.size() - m_keyBytesInUse;
        // Compaction runs when unused bytes outgrow the used ones by more than 64 KiB, or when the
        // buffer passes half of UINT32_MAX. For example, 200,000 bytes with 50,000 in use leaves
        // 150,000 unused, above 115,536, so the buffer is compacted.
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
            // Spans hold 32-bit offsets; if the live keys alone are still past that half, every
            // key is dropped, to be made again on demand.
            if (m_keyText.size() > UINT32_MAX / 2) {
                m_keys.assign(m_items.size(), KeySpan{});
                m_keyText.clear();
                m_keyBytesInUse = 0;
            }
        }
        const std::size_t begin = m_keyText.size();
        m_list.AppendFilterKey(m_items[row], m_keyText);
        // The size is capped below kNoKey, so a made key is never taken for a missing one.
        const std::size_t size = std::min<std::size_t>(m_keyText.size() - begin, kNoKey - 1);
        span.begin = static_cast<std::uint32_t>(begin);
        span.size = static_cast<std::uint32_t>(size);
        m_keyBytesInUse += size;
    }
    return std::string_view(m_keyText).substr(span.begin, span.size);
}

bool CListModel::RowHasText(int row, std::string_view needle) const {
    if (row < 0 || row >= ListCount())
        return false;
    // An empty needle matches any row without building its key.
    if (needle.empty())
        return true;
    const std::string_view key = FilterKey(static_cast<std::size_t>(row));
    // memmem searches raw bytes, so both the key and the needle must have been folded the same
    // way.
    return memmem(key.data(), key.size(), needle.data(), needle.size()) != nullptr;
}

void CListModel::ReserveKeys(std::size_t missing) const {
    // Growing the buffer step by step would copy it again and again.
    const std::size_t made = m_items.size() - missing;
    // The average key length, plus one, is scaled by a quarter for margin. With 40,000 bytes over
    // 1,000 keys and 9,000 missing, that is 41 bytes each and 461,250 bytes reserved; with no keys
    // made yet, 64 bytes each is assumed.
    const std::size_t average = made > 0 ? m_keyBytesInUse / made + 1 : 64;
    m_keyText.reserve(m_keyText.size() + missing * average * 5 / 4);
}

void CListModel::PrepareFilterKeys() const {
    if (m_keys.size() != m_items.size())
        m_keys.resize(m_items.size());
    std::size_t missing = 0;
    for (const KeySpan& span : m_keys)
        missing += span.size == kNoKey ? 1 : 0;
    if (missing == 0)
        return;
    // When every key is missing and there are more than 128 rows, 64 keys are made first so that
    // ReserveKeys can base its average on them.
    if (missing == m_items.size() && missing > 128) {
        // A first look: the size of a few keys tells the room for all.
        for (std::size_t r = 0; r < 64; ++r)
            FilterKey(r);
        missing -= 64;
    }
    ReserveKeys(missing);
    for (std::size_t r = 0; r < m_items.size(); ++r) {
        if (m_keys[r].size == kNoKey)
            FilterKey(r);
    }
}

void CListModel::SetMakeKeysWhenIdle(bool on) {
    m_keysWhenIdle = on;
    // Turning idle work off also stops a pass that is waiting or running.
    if (!on) {
        m_idleKeys.stop();
        m_idleDelay.stop();
    }
}

bool CListModel::FilterKeysMade() const {
    return m_keys.size() == m_items.size() &&
           std::none_of(m_keys.begin(), m_keys.end(),
                        [](const KeySpan& span) { return span.size == kNoKey; });
}

void CListModel::MakeKeysWhileIdle() {
    // On the first idle pass, all keys are missing, so room is reserved for all of them at once.
    if (m_keys.empty() && !m_items.empty()) {
        // The first keys of the list: room for all of them.
        m_keys.resize(m_items.size());
        ReserveKeys(m_items.size());
    }
    QElapsedTimer slice;
    slice.start();
    std::size_t made = 0;
    while (m_idleRow < m_items.size()) {
        if (m_keys[m_idleRow].size == kNoKey) {
            FilterKey(m_idleRow);
            // The clock is checked every 256 keys; returning leaves the zero timer running, so the
            // next idle moment resumes at m_idleRow.
            if (++made % 256 == 0 && slice.elapsed() >= kIdleSliceMs)
                return;
        }
        ++m_idleRow;
    }
    // Rows sorted meanwhile may have moved a row without a key behind the
    // pass: one look from the top finds it, else the work is done.
    const auto missing = std::find_if(m_keys.begin(), m_keys.end(),
                                      [](const KeySpan& span) { return span.size == kNoKey; });
    if (missing == m_keys.end()) {
        // Every row has its key, so the idle timer stops until AppendItems starts it again.
        m_idleKeys.stop();
        return;
    }
    // The pass restarts at the first row still missing a key, and the timer keeps running.
    m_idleRow = static_cast<std::size_t>(missing - m_keys.begin());
}
