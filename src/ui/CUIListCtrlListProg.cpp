/*
 * Reuses the file progress list for the node's list transfers. Column 0 shows the peer, and one
 * column shows the count of list rows. From the size column on, the columns keep the base list's
 * positions and texts. Before each refresh with rows shown, older idle fetches are let go.
 * ClearDone clears only the selected lists.
 */
#include "ui/CUIListCtrlListProg.h"

#include "app/CNodeActions.h"
#include "store/CStringArrayData.h"
#include "ui/UiHelpers.h"

std::vector<CUIListCtrlFileProg::ColumnDef> CUIListCtrlListProg::Columns() const {
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment right = Qt::AlignRight;
    return {{QT_TRANSLATE_NOOP("ProgressList", "ホスト"), left, 55},
            {QT_TRANSLATE_NOOP("ProgressList", "タスク"), left, 90},
            {QT_TRANSLATE_NOOP("ProgressList", "ファイル数"), right, 45},
            {QT_TRANSLATE_NOOP("ProgressList", "サイズ"), right, 60},
            {QT_TRANSLATE_NOOP("ProgressList", "完了サイズ"), right, 120},
            {"%", right, 75},
            {"kB/s", right, 35},
            {QT_TRANSLATE_NOOP("ProgressList", "残り時間"), right, 45},
            {QT_TRANSLATE_NOOP("ProgressList", "接続方法"), right, 60},
            {QT_TRANSLATE_NOOP("ProgressList", "Msg"), left, 70}};
}

QString CUIListCtrlListProg::RowName(const TransferRow& row) const {
    return ui::FromCp932(row.peer);
}

void CUIListCtrlListProg::PruneDuplicates() {
    if (Actions())
        Actions()->Lists().LetGoOlderIdleFetches();
}

void CUIListCtrlListProg::RefreshRows() {
    // Fetches are pruned once they have been shown.
    if (GetItemCount() > 0)
        PruneDuplicates();
    CUIListCtrlFileProg::RefreshRows();
}

// Selected keys become the transfers' current list indices, and keys the list no longer holds give
// -1 and are dropped. The qualified base call refreshes without another prune.
void CUIListCtrlListProg::ClearDone() {
    if (!Actions() || !IsBound())
        return;
    std::vector<std::size_t> selected;
    for (ItemData key : SelectedKeys()) {
        if (const int index = ListIndexOf(key); index >= 0)
            selected.push_back(static_cast<std::size_t>(index));
    }
    Actions()->Lists().ClearDoneLists(selected);
    CUIListCtrlFileProg::RefreshRows();
}

// The host cell reads the base name column, which RowName filled with the peer. From the size
// column on, the columns share the base list's positions, so they pass through unchanged.
QString CUIListCtrlListProg::GetCellText(ItemData item, int column) const {
    switch (column) {
    case kColumnHost:
        return CUIListCtrlFileProg::GetCellText(item, CUIListCtrlFileProg::kColumnName);
    case kColumnTask:
        return CUIListCtrlFileProg::GetCellText(item, CUIListCtrlFileProg::kColumnTask);
    case kColumnFiles: {
        const TransferRow* row = Find(item);
        return row ? QString::number(row->listRows) : QString();
    }
    default:
        return CUIListCtrlFileProg::GetCellText(item, column);
    }
}

// Only the host and file-count columns are compared here; every other sort column goes to the base
// comparison.
int CUIListCtrlListProg::CompareColumn(const TransferRow& a, const TransferRow& b) const {
    switch (SortColumn()) {
    case kColumnHost:
        return CompareNoCase(a.peer, b.peer);
    case kColumnFiles:
        return a.listRows - b.listRows;
    default:
        return CUIListCtrlFileProg::CompareColumn(a, b);
    }
}
