#pragma once
// The progress list of the download page: a file progress list whose context
// menu follows the state of the first selected download.
//
// The page's menu holds, in this order: disconnect, connect, reconnect in
// down mode, reconnect in up mode. For a complete download nothing is shown;
// for an incomplete one only the two reconnect items are active; a download
// not started yet or registered cannot be reconnected; any other state leaves
// only disconnect.
#include "ui/CUIListCtrlFileProg.h"

class CUIListCtrlFileDownProg : public CUIListCtrlFileProg {
    Q_OBJECT
public:
    using CUIListCtrlFileProg::CUIListCtrlFileProg;

    // Enables the menu's items for the first selected row; false (and the
    // menu is not to be shown) without a menu, a selected row or when that
    // download is complete.
    bool PrepareContextMenu();
    bool ShowContextMenu(const QPoint& globalPos) override;
};
