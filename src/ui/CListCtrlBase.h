#pragma once
// The base of every list: a table (one row per item, columns with
// headers) over a CListModel. It sorts by a header click through the class's
// CompareItems, colours cells through GetCellColors, asks GetCellText for a
// cell when the view shows it, shows the page's context menu on a right
// click, and keeps its column widths in Setting.ini.
//
// The model's quick filter (CListModel::SetFilter) may hide rows: row numbers
// in this class's functions are list rows (every row, shown or not), while
// the selection, the current row and the context menu's commands only ever
// reach the rows the filter shows.
//
// Each row holds an item datum (ItemData) that the list class chooses: a row
// index of its own table, or the key of an engine object.
#include "ui/CListModel.h"
#include "ui/ListColours.h"

#include <QColor>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <string>
#include <vector>

class CListCtrlBase : public QTableView {
    Q_OBJECT
public:
    using ItemData = CListModel::ItemData;

    // The dark look's colours.
    static inline const QColor kDarkBackground{0, 0, 0};
    static inline const QColor kDarkText{0, 255, 0};
    // The zebra rows of a light list (even rows; odd rows are white).
    static inline const QColor kZebraBackground{220, 234, 245};

    explicit CListCtrlBase(QWidget* parent = nullptr);
    ~CListCtrlBase() override;

    // The column headers.
    QHeaderView* header() const { return horizontalHeader(); }
    // Every row has the same height and no tree decoration: rows are laid
    // out by number, so a list of a million rows costs no more to show than
    // one of ten.
    bool uniformRowHeights() const { return true; }
    bool rootIsDecorated() const { return false; }

    // The class's set-up, run once by the owning page when the list is in
    // place. The base: movable headers, full-row selection, dropped files.
    virtual void SetUp();

    int GetColumnCount() const;
    // Black background, green text, full-row selection and nothing else
    // (headers stay in place); or, while the desktop's colours are chosen,
    // the desktop's palette.
    virtual void SetDarkLook();
    bool HasDarkLook() const { return m_darkLook; }
    // The colours of the lists with the dark look: false, black with green
    // text (the default); true, the desktop's own palette, light or dark,
    // each text in a colour of its meaning readable on it
    // (ui/ListColours.h). Applies at once to every such list, and to those
    // made later.
    static void SetDesktopColours(bool on);
    static bool DesktopColours();
    // The colour of a text: `darkLook` on the dark look; with the desktop's
    // colours, `ink`'s colour on this list's palette.
    QColor InkColour(const QColor& darkLook, ui::ListInk ink) const;
    // Appends a column; its index.
    int InsertColumn(const QString& title, Qt::Alignment alignment, int width);
    int FindItemByData(ItemData item) const { return m_model->FindItem(item); }
    // Called once per local file dropped on the list (engine string); the
    // base does nothing.
    virtual void OnDropFile(const std::string& path);
    // Sorts again by the current column and direction, once sorted.
    virtual void Resort();
    // Selected rows in ascending order (only shown rows can be selected).
    std::vector<int> GetSelectedIndices() const;
    // The next selected row after `start` (-1: from the top), or -1.
    int GetNextSelected(int start) const;
    // Focuses the list, selects and focuses the row, scrolls it into view
    // (a row the filter hides is not selected).
    virtual void SelectItem(int index);
    // Deletes every selected row, sorts again and selects the row that now
    // stands where the last deleted one was among the rows shown (the last
    // shown row when that was the end).
    virtual void DeleteSelected();
    // The menu a right click shows (the page's own; the page handles its
    // commands). None: a right click shows nothing.
    void SetContextMenu(QMenu* menu) { m_menu = menu; }
    QMenu* ContextMenu() const { return m_menu; }
    // Shows the context menu at `globalPos`; false when there is none.
    virtual bool ShowContextMenu(const QPoint& globalPos);
    // Widths from `text` ("140,55,90,"), column by column; a missing, zero or
    // non-numeric entry takes the column's entry of `defaults`.
    virtual void ApplyColumnWidths(const std::string& text, const std::vector<int>& defaults);
    // Each column's width followed by ",".
    virtual std::string GetColumnWidthsText() const;
    // The colours of one cell; `text` and `background` come in as the
    // list's own. Base: a list without the dark look has zebra rows.
    virtual void GetCellColors(int row, int column, QColor& text, QColor& background) const;
    // The text of one cell; base: empty.
    virtual QString GetCellText(ItemData item, int column) const;
    // The value the sort role gives; base: the cell's text.
    virtual QVariant GetSortValue(ItemData item, int column) const;
    // Negative, zero or positive; the class applies the direction itself.
    virtual int CompareItems(ItemData a, ItemData b) const = 0;
    // The same column flips the direction; another one sorts ascending by it.
    virtual void OnColumnClick(int column);

    // Puts the rows in the order of CompareItems (the column click and
    // Resort call it once the sort column is set).
    virtual void SortItems();

    int SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_sortDescending; }

    // Rows (all of them, shown or not).
    int GetItemCount() const { return m_model->ListCount(); }
    ItemData ItemDataAt(int index) const { return m_model->ItemAt(index); }
    int AppendItem(ItemData item);
    // One insertion for all of them; the first new row.
    int AppendItems(const std::vector<ItemData>& items);
    void RemoveItems(const std::vector<int>& indices);
    bool DeleteItem(int index);
    void DeleteAllItems();
    // Signals the rows whose texts or colours changed since the last look.
    int RefreshRows() { return m_model->Refresh(); }
    CListModel* Model() const { return m_model; }

    // The quick filter: only rows whose filter key holds `text` (folded,
    // ui/FilterFold.h) are shown; empty text shows every row.
    void SetFilterText(const QString& text);
    QString FilterText() const { return m_model->FilterText(); }
    // The rows shown.
    int VisibleCount() const { return m_model->rowCount(); }
    // The view's index of `row` at `column`; invalid while the filter hides
    // the row.
    QModelIndex ViewIndex(int row, int column = 0) const;
    // The row of an index of the view; -1 for an invalid one.
    int RowOf(const QModelIndex& viewIndex) const;
    // The columns whose texts make a row's filter key (the name and the
    // host); the first column unless a class says otherwise.
    void SetFilterColumns(std::vector<int> columns) { m_filterColumns = std::move(columns); }
    const std::vector<int>& FilterColumns() const { return m_filterColumns; }
    // Appends the filter key of `item` to `out`: the folded text of each
    // filter column, each followed by a line break (which no typed text
    // holds, so no match runs from one text into the next).
    virtual void AppendFilterKey(ItemData item, std::string& out) const;

    // Column widths in `programFolder` + "Setting.ini", section `section`.
    // With `writeBack`, the widths are written there when the list goes.
    void BindWidthSetting(const std::string& programFolder, const std::string& section,
                          bool writeBack);
    // ApplyColumnWidths with the stored text. With none stored (a first
    // start, or a list never shown before), `defaultText` and `defaults`
    // widened where a column needs more (FittingWidth).
    void LoadColumnWidths(const std::string& defaultText, const std::vector<int>& defaults);
    // The width a column needs at the list's font: its header, every text of
    // ColumnTexts with the cell's margins, and MinimumColumnWidth.
    int FittingWidth(int column) const;
    // The texts a column shows besides its data (states, fixed words) at
    // their widest; base: none.
    virtual QStringList ColumnTexts(int column) const;
    // A width a column needs whatever its texts (a bar); base: 0.
    virtual int MinimumColumnWidth(int column) const;
    // Writes GetColumnWidthsText when bound with write-back; false otherwise
    // or when the file cannot be written.
    bool SaveColumnWidths();

signals:
    // The quick filter's text changed (SetFilterText).
    void filterTextChanged(const QString& text);

protected:
    // The order a class starts with (no rows are moved).
    void SetSortOrder(int column, bool descending) {
        m_sortColumn = column;
        m_sortDescending = descending;
    }
    // Rows that left the list (item data), for classes that keep something
    // per row.
    virtual void OnItemsRemoved(const std::vector<ItemData>& removed);

    // Puts the look's palette in place (SetDarkLook, a change of the look or
    // of the desktop's palette).
    virtual void ApplyLook();

    // Home and End go to the first and last row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // One text line and the item's margins, as every row is high.
    void UpdateRowHeight();

    CListModel* m_model;
    std::vector<int> m_filterColumns{0};
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    QPointer<QMenu> m_menu;
    bool m_darkLook = false;
    std::string m_widthFolder;
    std::string m_widthSection;
    bool m_widthWriteBack = false;
};

// The widths that ApplyColumnWidths sets for `columns` columns.
std::vector<int> ParseColumnWidths(const std::string& text, const std::vector<int>& defaults,
                                   int columns);
