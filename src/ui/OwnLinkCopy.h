#pragma once
// This node's invitation links on the clipboard: the node's own link (the
// settings' port page, the icon's menu, the status bar's port pane) and the
// link of one of its shared files (the shared files dialog). A link whose
// address only machines of this network, or only this machine, can reach is
// copied all the same, with a warning that says so.
#include "app/LinkActions.h"

#include <QString>

#include <optional>

class QWidget;

namespace ui {

// What the user is told after copying a link of this reach; empty when the
// link can be used from anywhere.
QString ReachWarning(LinkActions::Reach reach);
// The message for a node that has no link (a port-0 node).
QString NoLinkText();

// Puts the link's text on the clipboard and warns (through ShowMessage) when
// its reach is narrow; says why and copies nothing when there is no link.
// True when something was copied.
bool CopyOwnLink(QWidget* parent, const std::optional<LinkActions::OwnLink>& own);

} // namespace ui
