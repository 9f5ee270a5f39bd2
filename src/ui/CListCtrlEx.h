#pragma once
// A list that owns its rows as text fields (engine strings): the row table
// grows through AddRow, and each list item holds its row's table index.
#include "store/CStringArrayData.h"
#include "ui/CListCtrlBase.h"

#include <vector>

class CListCtrlEx : public CListCtrlBase {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr) : CListCtrlBase(parent) {}

    // AddRow(row, 0) for each row, with one insertion for all of them.
    virtual void AddRows(const std::vector<CStringArrayData>& rows);
    // Appends a copy of `row` to the table and, when it has a field, an item
    // for it; the item's index, or -1 for a row without fields.
    virtual int AddRow(const CStringArrayData& row, int image = 0);
    // The table row at `tableIndex` (an item's data), or null.
    virtual const CStringArrayData* GetTableRow(int tableIndex) const;
    int GetTableSize() const { return static_cast<int>(m_table.size()); }
    int GetRowImage(int tableIndex) const;

    // The row's field at `column`; empty when the row or field does not exist.
    QString GetCellText(ItemData item, int column) const override;
    // Case-insensitive order of the fields at the sort column (a missing
    // field is empty), reversed when descending.
    int CompareItems(ItemData a, ItemData b) const override;

private:
    std::vector<CStringArrayData> m_table;
    std::vector<int> m_images;
};
