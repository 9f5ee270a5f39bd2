#pragma once
// The table model behind every list: one row per item (the item's data, a
// key chosen by the list class) and the cells the view showed last. Texts and
// colours come from the list (CListCtrlBase) when the view asks for them;
// Refresh asks again for every cell and signals only the rows whose cells
// changed, so selection, current row and scroll position survive it.
//
// The quick filter lives here too. The list's rows ("list rows": every item,
// in order) are not all shown: with a filter text, the model's own rows
// ("view rows", what rowCount, index and the signals speak of) are the list
// rows whose filter key holds the text, in list order; without one, the two
// are the same. Each row keeps, once asked, its filter key (the folded texts
// the list gives for it, ui/FilterFold.h) in one buffer; a key is made again
// only after the row's filter columns changed. A new text is applied with one
// layout change, which keeps the selection on the rows that stay; nothing of
// the filter costs anything while no text is set.
#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QTimer>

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

    // Appends the items in order with one insertion (of those the filter
    // shows); the first new list row.
    int AppendItems(const std::vector<ItemData>& items);
    // Removes the list rows (any order, duplicates allowed), one removal per
    // run of consecutive view rows, the runs from the bottom up. Returns the
    // item data of the removed rows.
    std::vector<ItemData> RemoveRows(std::vector<int> rows);
    // List rows: their number, their items.
    int ListCount() const { return static_cast<int>(m_items.size()); }
    ItemData ItemAt(int row) const { return m_items[static_cast<std::size_t>(row)]; }
    // The first list row holding `item`, or -1.
    int FindItem(ItemData item) const;
    // The view row of a list row (-1 while the filter hides it), and the
    // list row of a view row.
    int ViewRow(int listRow) const;
    int ListRow(int viewRow) const;

    // Without the cell memory, cells are asked for only when the view shows
    // them and Refresh signals nothing: for lists whose rows never change
    // once added, where rows come by the hundred thousand.
    void SetKeepCells(bool keep);
    bool KeepsCells() const { return m_keepCells; }

    // Asks for every cell again and signals the rows that changed: one
    // dataChanged per run of changed view rows, or one for the whole table
    // when more than half changed. A row whose filter key changed so that it
    // comes or goes is shown or hidden with one layout change. Returns the
    // number of dataChanged signals.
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

    // The quick filter's text (blanks around it do not count; empty: every
    // row shows).
    void SetFilter(const QString& text);
    const QString& FilterText() const { return m_filterText; }
    bool IsFiltering() const { return m_filtering; }
    // Whether list row `row`'s filter key contains `needle` (folded); the
    // key is made when the row has none yet.
    bool RowHasText(int row, std::string_view needle) const;
    // Makes the keys of every row that has none (a filter about to run over
    // all of them).
    void PrepareFilterKeys() const;
    // For lists of very many rows: the keys of rows added are made while the
    // program is idle, a few milliseconds at a time from kIdleDelayMs after
    // the rows came, so that the first typed text finds them made.
    void SetMakeKeysWhenIdle(bool on);
    // Whether every row has its key.
    bool FilterKeysMade() const;
    // The longest the idle key-making holds the event loop at a time.
    static constexpr int kIdleSliceMs = 8;
    static constexpr int kIdleDelayMs = 200;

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
    // Moves the rows into `order` (old list row numbers), keeping the
    // selection.
    void ApplyOrder(const std::vector<int>& order);
    // Shows the list rows that match the needle now, with one layout change
    // (persistent indexes follow their rows; those of rows now hidden go).
    void Refilter();
    // m_viewRowOf from m_shown.
    void IndexShown();
    // Signals the changed view rows (changed[v]) in runs, or all rows at once
    // when more than half changed; the number of signals.
    int SignalChanged(const std::vector<char>& changed);
    void InvalidateIndex() { m_indexValid = false; }
    // The row's key, made when missing.
    std::string_view FilterKey(std::size_t row) const;
    // Whether a change from `before` to `after` touches the filter key.
    bool FilterCellsDiffer(const std::vector<Cell>& before, const std::vector<Cell>& after) const;
    void ForgetKey(std::size_t row);
    // Room in the keys' buffer for `missing` more keys, by the size of the
    // keys made so far.
    void ReserveKeys(std::size_t missing) const;
    // One slice of the idle key-making.
    void MakeKeysWhileIdle();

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
    bool m_keysWhenIdle = false;
    QTimer m_idleKeys;
    QTimer m_idleDelay;
    std::size_t m_idleRow = 0;

    // The filter: its text, the folded needle, and while it is on the list
    // row of each view row and the view row of each list row (-1: hidden).
    QString m_filterText;
    std::string m_needle;
    bool m_filtering = false;
    std::vector<int> m_shown;
    std::vector<int> m_viewRowOf;
};
