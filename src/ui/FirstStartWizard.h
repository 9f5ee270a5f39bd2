#pragma once
// The first-start assistant, shown once on a new data folder (the node found
// no Setting.ini): the nickname (empty allowed), the folders to share (none
// at first), the output folder (the node's own choice at first), whether to
// wait for connections and to ask the router to forward the port (both on),
// and the window's language. "スキップ" on any page, the close box and Escape
// end it and leave every setting as the node chose it; "完了" applies the
// choices through the page actions. Nothing is written before that.
#include "app/CNodeActions.h"
#include "ui/Language.h"

#include <QWizard>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBrowse;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace ui {

class FirstStartWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { kNicknamePage, kSharePage, kOutputPage, kNetworkPage, kLanguagePage };

    // `actions` outlive the assistant.
    FirstStartWizard(CNodeActions& actions, QWidget* parent = nullptr);
    ~FirstStartWizard() override;

    // The folder chooser of the share and output pages (tests give one that
    // answers by itself).
    void SetBrowse(std::unique_ptr<CBrowse> browse);
    // Asks for the shared list to be read again once folders were added
    // (the window's share page does it so that its rows follow); a rebuild in
    // the background when not set.
    std::function<void()> rebuildShares;

    QLineEdit& NicknameEdit() { return *m_nickname; }
    QListWidget& FolderList() { return *m_folders; }
    QLineEdit& OutputEdit() { return *m_output; }
    QCheckBox& ListenBox() { return *m_listen; }
    QCheckBox& MappingBox() { return *m_mapping; }
    QComboBox& LanguageBox() { return *m_language; }
    QAbstractButton& SkipButton() { return *button(QWizard::CancelButton); }

    // "追加..." on the share page: a folder from the chooser, once.
    void OnAddFolder();
    // "削除": the selected folders leave the list.
    void OnRemoveFolders();
    // "..." on the output page.
    void OnBrowseOutput();

    // The choices go to the node (UTF-8 paths as the screen shows them).
    void accept() override;

private:
    bool NicknameAcceptable();
    void Apply();

    CNodeActions& m_actions;
    std::unique_ptr<CBrowse> m_browse;
    Language m_startLanguage;
    QLineEdit* m_nickname;
    QListWidget* m_folders;
    QLineEdit* m_output;
    QCheckBox* m_listen;
    QCheckBox* m_mapping;
    QComboBox* m_language;
};

} // namespace ui
