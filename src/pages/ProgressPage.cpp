/*
 * Helpers the transfer pages share: menu actions that carry their command number as data and
 * report it to one callback, lookup of an action by that number, and progress list set-up.
 */
#include "pages/ProgressPage.h"

#include "app/CNodeActions.h"
#include "ui/CUIListCtrlFileProg.h"

namespace pages {

QAction* AddCommand(QMenu& menu, int id, const QString& text,
                    const std::function<void(int)>& onCommand) {
    QAction* action = menu.addAction(text);
    action->setData(id);
    // The menu is the connection's context, so the connection ends with the menu; the lambda holds
    // its own copy of `onCommand`.
    QObject::connect(action, &QAction::triggered, &menu, [onCommand, id] { onCommand(id); });
    return action;
}

QAction* FindCommand(const QMenu& menu, int id) {
    for (QAction* action : menu.actions()) {
        if (action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

void AttachProgressList(CUIListCtrlFileProg& list, const std::string& name, CNodeActions& actions,
                        TransferList kind) {
    list.SetListName(name);
    list.SetProgramFolder(actions.Views().DataFolder());
    list.SetActions(&actions);
    list.SetTimers(actions.Timers());
    // Name, data folder, actions and timers are set before SetUp, and the list is bound only after
    // it.
    list.SetUp();
    list.BindList(kind);
}

} // namespace pages
