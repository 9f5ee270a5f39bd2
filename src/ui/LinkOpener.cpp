/*
 * Carries a link from text to the node dialog and on to the engine. Open parses the text and fills
 * a CGetHost dialog that deletes itself on close. On OK, the link is rebuilt from the dialog's
 * fields and parsed again in OnAccepted, which registers a node link or, after a confirmation,
 * fetches a file link. The engine's later report comes through onFileLinkDone, which is set in the
 * constructor and cleared in the destructor. OnFileLinkDone handles that report on the event loop
 * and may ask the resume question and fetch again.
 */
#include "ui/LinkOpener.h"

#include "ui/CGetHost.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QLocale>
#include <QTimer>

namespace ui {

LinkOpener::LinkOpener(CNodeActions& actions, QWidget* window)
    : m_actions(actions), m_window(window) {
    // The queued call uses this object as its context, so Qt drops it if the opener is destroyed
    // first. The link and the outcome are captured by value.
    m_actions.Links().onFileLinkDone = [this](const InvitationLink& link,
                                              const ActionOutcome& outcome) {
        // The engine tells this from within its own work: the question or
        // message waits for the event loop.
        QTimer::singleShot(0, this, [this, link, outcome] { OnFileLinkDone(link, outcome); });
    };
}

// Clearing the hook first stops the actions from calling into a destroyed opener. m_dialog is a
// QPointer, so it is already null if the dialog closed itself.
LinkOpener::~LinkOpener() {
    m_actions.Links().onFileLinkDone = nullptr;
    delete m_dialog;
}

CGetHost* LinkOpener::Dialog() const {
    return m_dialog;
}

// The size uses the user's locale grouping; in an English locale, 1234567 shows as 1,234,567.
QString LinkOpener::FetchQuestion(const InvitationLink& link) {
    return tr("ノード %1 (%2) を登録してリストを取得し、リストにファイル「%3」(%4 バイト) が"
              "あればダウンロードします。よろしいですか?")
        .arg(FromCp932(link.nickname),
             FromCp932(link.host) + QLatin1Char(':') + QString::number(link.port),
             FromCp932(link.path), QLocale().toString(static_cast<qlonglong>(link.size)));
}

void LinkOpener::Open(const QString& text) {
    LinkError error = LinkError::None;
    const std::optional<InvitationLink> link = InvitationLink::Parse(text.toStdString(), error);
    if (!link) {
        ShowMessage(m_window, LinkErrorWords(error), QMessageBox::Warning);
        return;
    }
    Open(*link);
}

void LinkOpener::Open(const InvitationLink& link) {
    // Deleting the earlier dialog discards it without emitting accepted, so nothing from the older
    // link is registered.
    delete m_dialog;
    auto* dialog = new CGetHost(m_window);
    m_dialog = dialog;
    // The dialog frees itself on close, and the QPointer m_dialog then becomes null on its own.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetNode(link.host, link.port, link.nickname);
    if (link.hasFile)
        dialog->setWindowTitle(tr("ノード (リンクのファイル: %1)").arg(FromCp932(link.path)));
    // The lambda keeps a copy of the link, so the file part (hasFile, path, size) survives. Host,
    // port and nickname come from the dialog at the moment of OK.
    connect(dialog, &QDialog::accepted, this, [this, dialog, opened = link] {
        InvitationLink edited = opened;
        edited.host = dialog->Host();
        edited.port = dialog->Port();
        edited.nickname = dialog->Nickname();
        OnAccepted(edited);
    });
    // open() returns at once; everything else happens in the accepted handler.
    dialog->open();
}

void LinkOpener::OnAccepted(const InvitationLink& opened) {
    // The fields may have been edited: what is registered passes the same
    // checks as a link.
    LinkError error = LinkError::None;
    const std::optional<InvitationLink> link = InvitationLink::Parse(opened.Text(), error);
    if (!link) {
        ShowMessage(m_window, LinkErrorWords(error), QMessageBox::Warning);
        return;
    }
    if (!link->hasFile) {
        std::size_t index = 0;
        const ActionOutcome outcome = m_actions.Links().Register(*link, index);
        Tell(outcome);
        if (outcome.Succeeded())
            emit nodeRegistered();
        return;
    }
    // Any answer other than Ok ends here, with nothing registered or fetched.
    if (ShowMessage(m_window, FetchQuestion(*link), QMessageBox::Question,
                    QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Ask leaves the resume choice open. A ResumeChoiceNeeded outcome that reaches OnFileLinkDone
    // is answered with a second Fetch carrying Resume or New.
    const ActionOutcome outcome = m_actions.Links().Fetch(*link, CSearchActions::CacheChoice::Ask);
    Tell(outcome);
    if (outcome.Succeeded())
        emit nodeRegistered();
}

void LinkOpener::OnFileLinkDone(const InvitationLink& link, const ActionOutcome& outcome) {
    // Every other outcome is only reported.
    if (outcome.code != OutcomeCode::ResumeChoiceNeeded) {
        Tell(outcome);
        return;
    }
    const QMessageBox::StandardButton answer =
        ShowMessage(m_window, OutcomeWords(outcome), QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes resumes the unfinished file, No fetches it anew, and Cancel drops the link without a
    // fetch.
    if (answer == QMessageBox::Cancel)
        return;
    Tell(m_actions.Links().Fetch(link, answer == QMessageBox::Yes
                                           ? CSearchActions::CacheChoice::Resume
                                           : CSearchActions::CacheChoice::New));
}

// Empty words show nothing. Success takes the information icon, and any other outcome the warning
// icon.
void LinkOpener::Tell(const ActionOutcome& outcome) {
    const QString words = OutcomeWords(outcome);
    if (!words.isEmpty())
        ShowMessage(m_window, words,
                    outcome.Succeeded() ? QMessageBox::Information : QMessageBox::Warning);
}

} // namespace ui
