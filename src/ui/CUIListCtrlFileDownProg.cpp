/*
 * Before the page's menu pops up, greys its four transfer items by the live state of the first
 * selected download. ShowContextMenu shows nothing when that preparation fails.
 */
#include "ui/CUIListCtrlFileDownProg.h"

#include <QAction>
#include <QMenu>

bool CUIListCtrlFileDownProg::PrepareContextMenu() {
    QMenu* menu = ContextMenu();
    const int row = GetNextSelected(-1);
    if (!menu || row < 0)
        return false;
    // The state as it is now, not as the last refresh saw it.
    TransferRow transfer;
    if (!CurrentRow(row, transfer))
        return false;
    const TransferState state = transfer.state;
    if (state == TransferState::Complete)
        return false;
    // Position -> greyed out.
    bool grey[4] = {false, true, true, true};
    if (state == TransferState::Incomplete) {
        grey[0] = grey[1] = true;
        grey[2] = grey[3] = false;
    } else if (state == TransferState::Registered || state == TransferState::Preparing) {
        grey[0] = grey[1] = false;
        grey[2] = grey[3] = true;
    }
    // Separators are skipped and not counted, so the positions follow the four transfer items; any
    // item after the fourth stays enabled.
    int position = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        action->setEnabled(position >= 4 || !grey[position]);
        ++position;
    }
    return true;
}

bool CUIListCtrlFileDownProg::ShowContextMenu(const QPoint& globalPos) {
    if (!PrepareContextMenu())
        return false;
    ContextMenu()->popup(globalPos);
    return true;
}
