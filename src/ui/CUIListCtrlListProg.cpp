#include "ui/CUIListCtrlListProg.h"

#include "app/CNodeActions.h"
#include "net/CBaseSockOpeList.h"
#include "net/CReceiveDownNodeSock.h"
#include "store/CStringArrayData.h"
#include "ui/UiHelpers.h"

namespace {

// Rows fetched so far by a list-receiving connection; 0 for any other.
int FetchedRows(const CBaseSock& socket) {
    auto* receiver = dynamic_cast<const CReceiveDownNodeSock*>(&socket);
    if (!receiver || !receiver->GetReceived())
        return 0;
    return static_cast<int>(receiver->GetNodeList().size());
}

} // namespace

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

QString CUIListCtrlListProg::RowName(const CBaseSock& socket) const {
    return ui::FromCp932(socket.GetDisplayName());
}

void CUIListCtrlListProg::PruneDuplicates() {
    const int rows = GetItemCount();
    for (int row = 0; row + 1 < rows; ++row) {
        CBaseSock* socket = GetSocket(row);
        if (!socket || socket->IsOpen())
            continue;
        const std::string host = socket->GetPeer().GetHost();
        for (int later = row + 1; later < rows; ++later) {
            CBaseSock* other = GetSocket(later);
            if (other && !other->IsOpen() && other->GetPeer().GetHost() == host) {
                socket->SetState(kStateDead);
                break;
            }
        }
    }
}

void CUIListCtrlListProg::RefreshRows() {
    PruneDuplicates();
    CUIListCtrlFileProg::RefreshRows();
}

void CUIListCtrlListProg::ClearDone() {
    CBaseSockOpeList* list = BoundList();
    if (!list)
        return;
    std::vector<std::size_t> selected;
    for (ItemData key : SelectedKeys()) {
        if (const int index = ListIndexOf(key); index >= 0)
            selected.push_back(static_cast<std::size_t>(index));
    }
    if (Actions())
        Actions()->Lists().ClearDoneLists(selected);
    RemoveLetGoRows();
}

QString CUIListCtrlListProg::GetCellText(ItemData item, int column) const {
    switch (column) {
    case kColumnHost:
        return CUIListCtrlFileProg::GetCellText(item, CUIListCtrlFileProg::kColumnName);
    case kColumnTask:
        return CUIListCtrlFileProg::GetCellText(item, CUIListCtrlFileProg::kColumnTask);
    case kColumnFiles: {
        CBaseSock* socket = SocketOf(item);
        return socket ? QString::number(FetchedRows(*socket)) : QString();
    }
    default:
        return CUIListCtrlFileProg::GetCellText(item, column);
    }
}

int CUIListCtrlListProg::CompareColumn(const CBaseSock& a, const CBaseSock& b) const {
    switch (SortColumn()) {
    case kColumnHost:
        return CompareNoCase(a.GetDisplayName(), b.GetDisplayName());
    case kColumnFiles:
        return FetchedRows(a) - FetchedRows(b);
    default:
        return CUIListCtrlFileProg::CompareColumn(a, b);
    }
}
