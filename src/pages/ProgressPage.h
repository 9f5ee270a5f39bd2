#pragma once
// What the transfer pages share: their menus of numbered commands and the
// set-up of their progress list.
#include "app/Views.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <string>

class CNode;
class CNodeActions;
class CBaseSockOpeList;
class CUIListCtrlFileProg;

namespace pages {

// Adds an item with command number `id` to `menu`; choosing it calls
// `onCommand(id)`.
QAction* AddCommand(QMenu& menu, int id, const QString& text,
                    const std::function<void(int)>& onCommand);
// The item of `menu` with command number `id`, or null.
QAction* FindCommand(const QMenu& menu, int id);
// Names the list (its Setting.ini section), sets it up on the node's clock
// and actions, and binds the engine list.
void AttachProgressList(CUIListCtrlFileProg& list, const std::string& name, CNode& node,
                        CNodeActions& actions, CBaseSockOpeList& engine, TransferList kind);

} // namespace pages
