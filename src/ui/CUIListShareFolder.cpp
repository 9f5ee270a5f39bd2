#include "ui/CUIListShareFolder.h"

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
    CListCtrlEx::GetCellColors(row, column, text, background);
    if (column == kColumnCount)
        text = InkColour(kCountColor, ui::ListInk::Figure);
}

void CUIListShareFolder::OnDropFile(const std::string& path) {
    if (m_dropHandler)
        m_dropHandler(path);
}
