/*
 * Keeps a table of text rows with a parallel vector of image numbers, and gives the list one item
 * per row whose ItemData is that row's table index. Cell text and sort order are both read back
 * from the table through that index.
 */
#include "ui/CListCtrlEx.h"

#include "ui/UiHelpers.h"

#include <string_view>

void CListCtrlEx::AddRows(const std::vector<CStringArrayData>& rows) {
    std::vector<ItemData> items;
    items.reserve(rows.size());
    for (const CStringArrayData& row : rows) {
        // An empty row takes neither a table slot nor an image here, whereas AddRow stores one.
        if (row.empty())
            continue;
        // The item's data is the index the row is about to take: with 3 rows stored, the next is
        // 3.
        items.push_back(static_cast<ItemData>(m_table.size()));
        m_table.push_back(row);
        m_images.push_back(0);
    }
    AppendItems(items);
}

int CListCtrlEx::AddRow(const CStringArrayData& row, int image) {
    m_table.push_back(row);
    m_images.push_back(image);
    // The row stays stored, so table and images keep equal lengths, but no list item points at it.
    if (row.empty())
        return -1;
    return AppendItem(static_cast<ItemData>(m_table.size() - 1));
}

const CStringArrayData* CListCtrlEx::GetTableRow(int tableIndex) const {
    if (tableIndex < 0 || tableIndex >= static_cast<int>(m_table.size()))
        return nullptr;
    return &m_table[static_cast<std::size_t>(tableIndex)];
}

int CListCtrlEx::GetRowImage(int tableIndex) const {
    if (tableIndex < 0 || tableIndex >= static_cast<int>(m_images.size()))
        return 0;
    return m_images[static_cast<std::size_t>(tableIndex)];
}

QString CListCtrlEx::GetCellText(ItemData item, int column) const {
    const CStringArrayData* row = GetTableRow(static_cast<int>(item));
    if (!row || column < 0 || column >= static_cast<int>(row->size()))
        return {};
    // The stored field passes through ui::FromCp932 on each call; nothing converted is cached.
    return ui::FromCp932((*row)[static_cast<std::size_t>(column)]);
}

int CListCtrlEx::CompareItems(ItemData a, ItemData b) const {
    auto field = [this](ItemData item) -> std::string_view {
        const CStringArrayData* row = GetTableRow(static_cast<int>(item));
        const int column = SortColumn();
        if (!row || column < 0 || column >= static_cast<int>(row->size()))
            return {};
        return (*row)[static_cast<std::size_t>(column)];
    };
    // A missing row or column compares as an empty field, so such rows sort together; negating the
    // result reverses the order.
    const int order = CompareNoCase(field(a), field(b));
    return SortDescending() ? -order : order;
}
