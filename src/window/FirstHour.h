#pragma once
// What the window does for a user's first hour with it: on a new data folder
// the first-start assistant, and the invitation links handed to the program
// (its command line, or a second start passing one over), each opened once
// the assistant is out of the way.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CNodeActions;
class QWidget;

namespace ui {
class FirstStartWizard;
class LinkOpener;
} // namespace ui

class FirstHour : public QObject {
    Q_OBJECT
public:
    // `actions` and `window` outlive this object, which is no child of the
    // window.
    FirstHour(CNodeActions& actions, QWidget* window);
    ~FirstHour() override;

    // Once the node has started: on a new data folder
    // (CNodeActions::IsNewDataFolder) the node starts waiting for
    // connections and the assistant opens; then `link` when one was given.
    void Begin(const QString& link = QString());
    // Opens `link` now, or once the assistant has ended.
    void OpenLink(const QString& link);

    // The assistant while it is open (null otherwise, and once it ended).
    ui::FirstStartWizard* Wizard() const;
    ui::LinkOpener& Links() { return *m_links; }

private:
    void AssistantEnded();

    CNodeActions& m_actions;
    QPointer<QWidget> m_window;
    std::unique_ptr<ui::LinkOpener> m_links;
    QPointer<ui::FirstStartWizard> m_wizard;
    QStringList m_pending;
};
