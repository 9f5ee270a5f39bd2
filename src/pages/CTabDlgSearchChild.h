#pragma once
// One search result tab: the files of the fetched lists that match the tab's
// keyword, searched again whenever the tab is clicked. Its context menu
// downloads the selected files in four ways: straight from the sharing node
// (down request) or by asking it to push them (up request, for nodes that
// cannot be connected to), each as a new download or as the continuation of
// an unfinished one; and it downloads the folder of a selected file whole.
#include "app/CSearchActions.h"
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListShareFile.h"

#include <QMenu>

#include <optional>
#include <string>

class CTabDlgSearchChild : public CTabBaseDialog {
    Q_OBJECT
public:
    // The commands of the file list's menu.
    static constexpr int kCmdDownload = 32772;
    static constexpr int kCmdDownloadUpRequest = 32779;
    static constexpr int kCmdResume = 32776;
    static constexpr int kCmdResumeUpRequest = 32782;
    static constexpr int kCmdDownloadFolder = 32790;

    CTabDlgSearchChild(CNodeActions& actions, QWidget* owner);

    // The file list fills the page.
    int GetTopMargin() const override { return 0; }

    // Stores the keyword (prepared, or "$$$" and a host) and searches.
    virtual void SetKeyword(const std::string& keyword);
    const std::string& Keyword() const { return m_keyword; }
    // Lists the matches of the keyword in the lists fetched so far.
    virtual void Refresh();
    // The selected rows, in list order, asking the sharing node to push them
    // (its control connection must be open); with `resume`, each continues
    // an unfinished file the user picks.
    virtual void DownloadUpRequest(bool resume);
    // The selected rows, in list order, fetched from the sharing node (which
    // must not be a port-0 node); with `resume`, as above.
    virtual void DownloadDirect(bool resume);

    // The folder of the first selected row, every file of the tab under it,
    // into the output folder with its tree kept (directly, or by up request
    // when the sharing node is a port-0 node).
    virtual void DownloadFolder();

    CUIListShareFile& List() { return m_list; }
    // The file list's menu and one of its commands.
    QMenu& Menu() { return m_menu; }
    QAction* Command(int id) const;

protected:
    void OnInitDialog() override;
    // The unfinished cache file to continue for a file of `sizeText` bytes,
    // chosen in the resume dialog; nullopt when the user chose none.
    virtual std::optional<std::string> ChooseResumeFile(const std::string& sizeText);

private:
    using Way = CSearchActions::Way;
    void Download(Way way, bool resume);

    CUIListShareFile m_list;
    QMenu m_menu;
    std::string m_keyword;
};
