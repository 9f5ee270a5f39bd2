#pragma once
// The files other nodes share, as a search tab lists them: name, size, the
// sharing node and the time it listed the file. The rows are the rows of the
// fetched lists themselves, shared with the engine's search (a fetched list
// never changes once loaded), so a search of several hundred thousand hits
// copies no row; they stay valid after the list that brought them is gone.
//
// Cells are made only for the rows the view shows. Column widths come from
// Setting.ini (LIST_SHARE_FILE) and are written back when the list goes.
#include "app/CNodeActions.h"
#include "store/ListRow.h"
#include "ui/CListCtrlEx.h"

#include <cstdint>
#include <string>
#include <vector>

class CUIListShareFile : public CListCtrlEx {
    Q_OBJECT
public:
    static constexpr const char* kSection = "LIST_SHARE_FILE";
    static constexpr const char* kDefaultWidths = "300,100,100,100";
    static constexpr int kColumnName = 0;
    static constexpr int kColumnSize = 1;
    static constexpr int kColumnHost = 2;
    static constexpr int kColumnTime = 3;
    // Fields a row needs to be shown.
    static constexpr std::size_t kFields = listrow::kFieldCount;
    static inline const QColor kSizeColor{255, 128, 0};
    static inline const QColor kHostColor{255, 255, 0};

    using SearchHit = CSearchActions::SearchHit;

    explicit CUIListShareFile(QWidget* parent = nullptr);

    // The data folder whose Setting.ini keeps the widths; before SetUp.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    // Dark look; columns "共有ファイル", "サイズ", "ホスト", "時刻"; the
    // stored widths.
    void SetUp() override;

    // Appends the rows of the fetched lists that match `keyword` (prepared:
    // lower-cased, blanks trimmed; "$$$host" lists every row fetched from
    // that host). The caller empties the list first.
    void ShowMatches(const CNodeActions& actions, const std::string& keyword);
    // Appends the engine's shared rows (seven fields each, as every row of a
    // fetched list).
    void AddHits(std::vector<SearchHit> hits);
    // A row of text fields, kept as a shared copy.
    int AddRow(const CStringArrayData& row, int image = 0) override;
    void AddRows(const std::vector<CStringArrayData>& rows) override;
    const CStringArrayData* GetTableRow(int tableIndex) const override;
    // The shared row of list row `index`, or null.
    SearchHit GetHit(int index) const;

    // Field 0; field 1 as stored; "nickname ( host:port )"; the listing
    // time as local "%Y/%m/%d %H:%M" (empty when it is not a time).
    QString GetCellText(ItemData item, int column) const override;
    // Size orange, host yellow, the rest the dark look's green.
    void GetCellColors(int row, int column, QColor& text, QColor& background) const override;
    // The size column by length, then case-insensitively (so plain numbers
    // by value); every other column case-insensitively by the field of the
    // same index (the host column by the sharing node's path, the time
    // column by its text), reversed when descending.
    int CompareItems(ItemData a, ItemData b) const override;
    // By the places of the sort column's fields, without comparisons.
    void SortItems() override;
    // The name and the host cell, folded straight from the row's fields.
    void AppendFilterKey(ItemData item, std::string& out) const override;

    // The time text of field 3 (seconds since 1970, UTC) in local time.
    static QString FormatListedTime(const std::string& seconds);

protected:
    void OnItemsRemoved(const std::vector<ItemData>& removed) override;

private:
    const CStringArrayData* Row(ItemData item) const;
    // The place of every shared row in the order of the sort column (equal
    // fields share a place), made once per column and kept until the rows
    // change: sorting hundreds of thousands of rows then compares numbers.
    void PrepareSortKeys(int column);

    std::string m_programFolder;
    std::vector<SearchHit> m_hits;
    int m_keyColumn = -1;
    std::vector<std::uint32_t> m_ranks;
};
