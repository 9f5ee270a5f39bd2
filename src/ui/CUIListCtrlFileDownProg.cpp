#include "ui/CUIListCtrlFileDownProg.h"

#include "net/CBaseSock.h"

#include <QAction>
#include <QMenu>

bool CUIListCtrlFileDownProg::PrepareContextMenu() {
    QMenu* menu = ContextMenu();
    const int row = GetNextSelected(-1);
    if (!menu || row < 0)
        return false;
    CBaseSock* socket = GetSocket(row);
    if (!socket)
        return false;
    const int state = socket->GetState();
    if (state == kStateComplete)
        return false;
    // Position -> greyed out.
    bool grey[4] = {false, true, true, true};
    if (state == kStateIncomplete) {
        grey[0] = grey[1] = true;
        grey[2] = grey[3] = false;
    } else if (state == kStatePeerSet || state == kStateRegistered) {
        grey[0] = grey[1] = false;
        grey[2] = grey[3] = true;
    }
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
