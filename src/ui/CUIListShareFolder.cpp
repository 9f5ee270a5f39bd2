#include "ui/CUIListShareFolder.h"

void CUIListShareFolder::SetUp() {
    SetDarkLook();
    InsertColumn(QStringLiteral("共有フォルダ"), Qt::AlignLeft, 420);
    InsertColumn(QStringLiteral("ファイル数"), Qt::AlignLeft, 100);
    BindWidthSetting(m_programFolder, kSection, true);
    LoadColumnWidths("", {420, 100});
}

void CUIListShareFolder::GetCellColors(int, int column, QColor& text, QColor&) const {
    if (column == kColumnCount)
        text = kCountColor;
}
