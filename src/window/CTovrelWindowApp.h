#pragma once
// The desktop program's start and end. In order: the data folder and its
// lock (a second program on a held folder hands over to the first and ends),
// the node (the list folder of a previous run removed, the settings read),
// the main frame with both halves and their pages, the engine start, the
// window shown, and its title "Tovrel v" with the program's version.
//
// The program ends in one order however it is asked to: the close box and
// the tray ask first; SIGINT, SIGTERM and the end of the desktop session do
// not ask. Either way the event loop returns and ExitInstance saves the
// registered nodes, keywords, settings and list widths and stops the
// transfers.
#include "ui/Language.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>

class RunningNode;
class CMainFrame;
class CDataFolderLock;
class CFrontChannel;
class FirstHour;
namespace platform {
class SignalWatcher;
}

class CTovrelWindowApp {
public:
    enum class Outcome {
        Run,        // the window is shown: run the event loop
        HandedOver, // another program runs on the folder and has come forward
        HeldByNode, // the headless node runs on the folder (for example as a
                    // service); `message` says so, for a message box
        Failed,     // nothing runs; `message` says why
    };

    // How long a second program waits for the first one's answer.
    static constexpr int kHandoverMs = 10000;

    CTovrelWindowApp();
    ~CTovrelWindowApp();
    CTovrelWindowApp(const CTovrelWindowApp&) = delete;
    CTovrelWindowApp& operator=(const CTovrelWindowApp&) = delete;

    // The --lang argument: the window's language whatever the setting and
    // the session say (before InitInstance).
    void SetCommandLineLanguage(std::optional<ui::Language> language) {
        m_commandLineLanguage = language;
    }

    // A link the program was started with (its command line's argument),
    // before InitInstance: handed to the program that holds the folder, or
    // opened by this one's window once it is up (FirstHour).
    void SetLinkToOpen(const QString& link) { m_link = link; }
    // The first-start assistant and the links, while the window runs.
    FirstHour* FirstHourWork() const { return m_firstHour.get(); }

    // `dataDirArg`: the --data-dir argument (UTF-8), empty for the default.
    // The window's language is chosen and installed (ui/Language.h) before
    // the frame is made.
    Outcome InitInstance(const std::string& dataDirArg, std::string& message);
    // The frame goes (the pages' close-down work), then the node (settings
    // saved, list folder removed), then the lock; the translations last.
    void ExitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    const std::string& DataFolder() const { return m_folder; }

    // "Tovrel v" and the program's version text.
    static std::string Title();
    // What the window says when the headless node (process `pid`, 0 when
    // unknown) holds the data folder.
    static QString HeldByNodeText(qint64 pid);

    // The application's names, icon and fonts, once the QApplication exists.
    // No display name is set: the window system would append it to every
    // window title, and the title bar must read exactly Title().
    static void ConfigureApplication();

    // Ends the event loop without the close question (a stop signal, the end
    // of the desktop session); the normal close-down follows in
    // ExitInstance. Open modal boxes and dialogs are left unanswered.
    void EndWithoutAsking();

private:
    std::string m_folder;
    std::unique_ptr<CDataFolderLock> m_lock;
    std::unique_ptr<RunningNode> m_node;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CFrontChannel> m_channel;
    std::unique_ptr<platform::SignalWatcher> m_stopSignals;
    std::optional<ui::Language> m_commandLineLanguage;
    QString m_link;
    std::unique_ptr<FirstHour> m_firstHour;
};
