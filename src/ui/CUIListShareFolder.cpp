/*
 * Shows this node's shared folders, one row per folder with its file count. ShowShares replaces
 * every row, while AddFolder appends a one-field row with no count. FolderAt maps a shown row to
 * its table row through the item data and reads field 0. Folders collects the non-empty folders in
 * the order shown. Dropped paths go to the drop handler when one is set.
 */
#include "ui/CUIListShareFolder.h"

#include "store/CStringArrayData.h"
#include "store/TextUtil.h"

void CUIListShareFolder::SetUp() {
    CListCtrlEx::SetUp();
    SetDarkLook();
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    InsertColumn(tr("共有フォルダ"), Qt::AlignLeft, 420);
    InsertColumn(tr("ファイル数"), Qt::AlignLeft, 100);
    BindWidthSetting(m_programFolder, kSection, true);
    LoadColumnWidths("", {420, 100});
}

void CUIListShareFolder::GetCellColors(int row, int column, QColor& text,
                                       QColor& background) const {
    // Takes the base colours first, then overrides only the count column.
    CListCtrlEx::GetCellColors(row, column, text, background);
    if (column == kColumnCount)
        text = InkColour(kCountColor, ui::ListInk::Figure);
}

void CUIListShareFolder::OnDropFile(const std::string& path) {
    if (m_dropHandler)
        m_dropHandler(path);
}

void CUIListShareFolder::ShowShares(const std::vector<ShareRow>& shares) {
    std::vector<CStringArrayData> rows;
    rows.reserve(shares.size());
    for (const ShareRow& share : shares)
        rows.push_back(CStringArrayData{share.folder, FormatInt64(share.files)});
    // Clears before adding, so the list is replaced rather than appended to.
    DeleteAllItems();
    AddRows(rows);
}

void CUIListShareFolder::AddFolder(const std::string& folder) {
    AddRow(CStringArrayData{folder});
}

std::string CUIListShareFolder::FolderAt(int index) const {
    if (index < 0 || index >= GetItemCount())
        return {};
    // The shown order can differ from the table order, so the row's item data gives the table
    // index.
    const CStringArrayData* row = GetTableRow(static_cast<int>(ItemDataAt(index)));
    const auto column = static_cast<std::size_t>(kColumnFolder);
    return row && row->size() > column ? (*row)[column] : std::string();
}

std::vector<std::string> CUIListShareFolder::Folders() const {
    std::vector<std::string> folders;
    for (int i = 0; i < GetItemCount(); ++i) {
        std::string folder = FolderAt(i);
        // Rows without a folder field are skipped.
        if (!folder.empty())
            folders.push_back(std::move(folder));
    }
    return folders;
}
