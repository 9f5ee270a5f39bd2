#pragma once
// What the transfer pages share: their menus of numbered commands and the
// set-up of their progress list.
#include "app/Views.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <string>

class CNodeActions;
class CUIListCtrlFileProg;

namespace pages {

// The periods of a transfer page's two timers: its status line every second,
// and its slower upkeep every 30 seconds.
constexpr int kTick1Ms = 1000;
constexpr int kTick2Ms = 30000;

// Adds an item with command number `id` to `menu`; choosing it calls
// `onCommand(id)`.
QAction* AddCommand(QMenu& menu, int id, const QString& text,
                    const std::function<void(int)>& onCommand);
// The item of `menu` with command number `id`, or null.
QAction* FindCommand(const QMenu& menu, int id);
// Names the list (its Setting.ini section), sets it up on the node's clock
// and actions, and shows the node's transfer list `kind`.
void AttachProgressList(CUIListCtrlFileProg& list, const std::string& name, CNodeActions& actions,
                        TransferList kind);

} // namespace pages
