#pragma once
// Opens an invitation link someone handed over (from a browser, the command
// line or a second start of the program): the link is checked first
// (InvitationLink::Parse), a bad one is refused with a message naming its
// part, and a good one fills the node dialog. Nothing is registered, asked
// for or downloaded before the user presses OK there. For a file link OK
// says what will happen and asks once more; only then is the node registered
// and its list asked for (LinkActions::Fetch). When the list arrives the file
// is downloaded, the resume question asked when an unfinished file of that
// name is in the cache, or the user told that the list does not hold it.
#include "app/CNodeActions.h"

#include <QObject>
#include <QPointer>
#include <QString>

class CGetHost;
class QWidget;

namespace ui {

class LinkOpener : public QObject {
    Q_OBJECT
public:
    // `actions` and `window` outlive the opener (it is no child of the
    // window: it lets go of the actions when it goes); its dialogs and
    // messages belong to `window`. The opener takes the file links'
    // outcomes (LinkActions::onFileLinkDone) until it goes.
    LinkOpener(CNodeActions& actions, QWidget* window);
    ~LinkOpener() override;

    // Opens `text` (see above). A node dialog left open from an earlier link
    // is closed without registering anything.
    void Open(const QString& text);
    // Opens a link checked already: the node dialog filled from it, as
    // above (a node nearby the user chose, NearbyActions::LinkOf).
    void Open(const InvitationLink& link);

    // The node dialog of the link being opened, while it is open.
    CGetHost* Dialog() const;
    // What OK in the node dialog of a file link leads to, as it is asked.
    static QString FetchQuestion(const InvitationLink& link);

signals:
    // A node was registered from a link (for the lists to refresh).
    void nodeRegistered();

private:
    // OK in the node dialog: `link` with the dialog's host, port and
    // nickname.
    void OnAccepted(const InvitationLink& opened);
    void OnFileLinkDone(const InvitationLink& link, const ActionOutcome& outcome);
    void Tell(const ActionOutcome& outcome);

    CNodeActions& m_actions;
    QPointer<QWidget> m_window;
    QPointer<CGetHost> m_dialog;
};

} // namespace ui
