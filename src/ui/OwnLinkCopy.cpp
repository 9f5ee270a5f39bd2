/*
 * Puts a node's own link on the clipboard and tells the user what they need to know about it.
 * CopyOwnLink copies the link's text, then asks ReachWarning whether that reach calls for a
 * warning. When there is no link, it shows NoLinkText instead. Words looks each text up under the
 * "OwnLinkCopy" context, the same context its QT_TRANSLATE_NOOP markers name, so the collected
 * texts and the lookups match.
 */
#include "ui/OwnLinkCopy.h"

#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"

#include <QCoreApplication>

namespace ui {

namespace {

QString Words(const char* text) {
    return QCoreApplication::translate("OwnLinkCopy", text);
}

} // namespace

// Internet reach yields an empty string, and CopyOwnLink takes that as nothing to warn about.
QString ReachWarning(LinkActions::Reach reach) {
    switch (reach) {
    case LinkActions::Reach::Internet:
        return {};
    case LinkActions::Reach::LocalNetwork:
        return Words(QT_TRANSLATE_NOOP(
            "OwnLinkCopy", "リンクをコピーしました。\nこのリンクのアドレスには、同じネットワークに"
                           "つながっているコンピュータからしか届きません。インターネットの向こうの"
                           "相手に渡すには、ルーターでポートを転送してください。"));
    case LinkActions::Reach::ThisMachine:
        return Words(QT_TRANSLATE_NOOP(
            "OwnLinkCopy", "リンクをコピーしました。\nこのコンピュータにはネットワークのアドレスが"
                           "ないので、このリンクはこのコンピュータの中でしか使えません。"));
    }
    return {};
}

QString NoLinkText() {
    return Words(QT_TRANSLATE_NOOP("OwnLinkCopy", "ポート0のノードにはリンクがありません。他の"
                                                  "ノードはこのノードに接続できないためです。"));
}

bool CopyOwnLink(QWidget* parent, const std::optional<LinkActions::OwnLink>& own) {
    if (!own) {
        ShowMessage(parent, NoLinkText(), QMessageBox::Information);
        return false;
    }
    // The copy happens before any warning, so the link is on the clipboard whatever the warning
    // says.
    CopyTextToClipboard(QString::fromStdString(own->link.Text()));
    const QString warning = ReachWarning(own->reach);
    if (!warning.isEmpty())
        ShowMessage(parent, warning, QMessageBox::Warning);
    return true;
}

} // namespace ui
