#include "window/FirstHour.h"

#include "app/CNodeActions.h"
#include "pages/CTabDlgShare.h"
#include "ui/FirstStartWizard.h"
#include "ui/LinkOpener.h"
#include "ui/MessageSeam.h"
#include "ui/Words.h"

#include <QWidget>

FirstHour::FirstHour(CNodeActions& actions, QWidget* window)
    : m_actions(actions), m_window(window),
      m_links(std::make_unique<ui::LinkOpener>(actions, window)) {}

FirstHour::~FirstHour() {
    delete m_wizard;
}

ui::FirstStartWizard* FirstHour::Wizard() const {
    return m_wizard;
}

void FirstHour::Begin(const QString& link) {
    if (!link.isEmpty())
        m_pending.append(link);
    if (m_actions.IsNewDataFolder()) {
        // A new node waits for connections on the free port it took, as
        // the headless one does; the assistant may turn that off.
        if (!m_actions.Nodes().IsListening()) {
            const QString said = ui::OutcomeWords(m_actions.Nodes().SetListening(true));
            if (!said.isEmpty())
                ui::ShowMessage(m_window, said, QMessageBox::Warning);
        }
        auto* wizard = new ui::FirstStartWizard(m_actions, m_window);
        m_wizard = wizard;
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        // The share page lists the folders added, with their counts, once
        // it has read them.
        wizard->rebuildShares = [this] {
            const QList<CTabDlgShare*> pages =
                m_window ? m_window->findChildren<CTabDlgShare*>() : QList<CTabDlgShare*>();
            if (pages.isEmpty())
                m_actions.Shares().RebuildShareInBackground();
            for (CTabDlgShare* page : pages)
                page->OnRebuild();
        };
        // Finished, skipped or closed alike: the assistant does not come
        // back (the data folder is no longer new at the next start).
        connect(wizard, &QDialog::finished, this, [this] { AssistantEnded(); });
        // Beside the window, not over it: the window stays usable (and may
        // go into the notification area) while the assistant is open.
        wizard->setModal(false);
        wizard->show();
        return;
    }
    AssistantEnded();
}

void FirstHour::OpenLink(const QString& link) {
    if (m_wizard) {
        m_pending.append(link);
        return;
    }
    m_links->Open(link);
}

void FirstHour::AssistantEnded() {
    m_wizard = nullptr;
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& link : pending)
        m_links->Open(link);
}
