#pragma once
// The table model behind every list: one row per item (the item's data, a
// key chosen by the list class) and the cells the view showed last. Texts and
// colours come from the list (CListCtrlBase) when the view asks for them;
// Refresh asks again for every cell and signals only the rows whose cells
// changed, so selection, current row and scroll position survive it.
//
// For the quick filter each row keeps, once asked, its filter key (the
// folded texts the list gives for it, ui/FilterFold.h) in one buffer; a key is
// made again only after the row's filter columns changed.
#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CListCtrlBase;

class CListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using ItemData = std::uintptr_t;

    // The item data of a row (qulonglong); the value to sort by.
    static constexpr int kItemDataRole = Qt::UserRole;
    static constexpr int kSortRole = Qt::UserRole + 1;

    explicit CListModel(const CListCtrlBase& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds a column at the end.
    int AddColumn(const QString& title, Qt::Alignment alignment);

    // Appends the items in order with one insertion; the first new row.
    int AppendItems(const std::vector<ItemData>& items);
    // Removes the rows (any order, duplicates allowed), one removal per run
    // of consecutive rows, the runs from the bottom up. Returns the item
    // data of the removed rows.
    std::vector<ItemData> RemoveRows(std::vector<int> rows);
    ItemData ItemAt(int row) const { return m_items[static_cast<std::size_t>(row)]; }
    // The first row holding `item`, or -1.
    int FindItem(ItemData item) const;

    // Without the cell memory, cells are asked for only when the view shows
    // them and Refresh signals nothing: for lists whose rows never change
    // once added, where rows come by the hundred thousand.
    void SetKeepCells(bool keep);
    bool KeepsCells() const { return m_keepCells; }

    // Asks for every cell again and signals the rows that changed: one
    // dataChanged per run of changed rows, or one for the whole table when
    // more than half changed. Returns the number of signals.
    int Refresh();
    // Reorders the rows by `less` (stable: equal rows keep their order),
    // keeping the selection and current row on their items. `less` may be
    // inconsistent (a transfer's figures move on its own thread while the
    // rows are sorted): the order is then only approximate, but the sort
    // never reads or writes outside the rows.
    void SortRows(const std::function<bool(ItemData, ItemData)>& less);
    // The same order by a number per row (`key(item)`, smaller first; equal
    // keys keep their order), for lists of many rows whose order is known as
    // numbers: no comparison is called.
    void SortRowsByKey(const std::function<std::uint32_t(ItemData)>& key, bool descending);

    // Whether row `row`'s filter key contains `needle` (folded); the key is
    // made when the row has none yet.
    bool RowHasText(int row, std::string_view needle) const;
    // Makes the keys of every row that has none (a filter about to run over
    // all of them).
    void PrepareFilterKeys() const;

private:
    struct Cell {
        QString text;
        QRgb foreground = 0;
        QRgb background = 0;
        bool operator==(const Cell&) const = default;
    };
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };

    std::vector<Cell> CellsOf(int row, ItemData item) const;
    // Moves the rows into `order` (old row numbers), keeping the selection.
    void ApplyOrder(const std::vector<int>& order);
    void InvalidateIndex() { m_indexValid = false; }
    // The row's key, made when missing.
    std::string_view FilterKey(std::size_t row) const;
    // Whether a change from `before` to `after` touches the filter key.
    bool FilterCellsDiffer(const std::vector<Cell>& before, const std::vector<Cell>& after) const;
    void ForgetKey(std::size_t row);

    const CListCtrlBase& m_list;
    std::vector<Column> m_columns;
    // The item data of each row, and beside it, when the list keeps them,
    // the row's cells (empty otherwise: a row then costs 8 bytes).
    std::vector<ItemData> m_items;
    std::vector<std::vector<Cell>> m_cells;
    // Item data -> first row; rebuilt when asked after rows moved or went.
    mutable std::unordered_map<ItemData, int> m_index;
    mutable bool m_indexValid = true;
    bool m_keepCells = true;

    // Filter keys: row r's key is m_keyText[begin, begin + size) of
    // m_keys[r]; kNoKey marks a row whose key is still to be made. Empty
    // until the filter is first used; then aligned with m_items.
    static constexpr std::uint32_t kNoKey = UINT32_MAX;
    struct KeySpan {
        std::uint32_t begin = 0;
        std::uint32_t size = kNoKey;
    };
    mutable std::string m_keyText;
    mutable std::vector<KeySpan> m_keys;
    // Bytes of m_keyText that belong to rows (the rest is left by keys made
    // again or rows gone, and is dropped when it outgrows them).
    mutable std::size_t m_keyBytesInUse = 0;
};
