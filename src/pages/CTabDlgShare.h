#pragma once
// The shared folders page (lower half): one row per shared folder with the
// number of files found in it. "再読込" scans the folders again, "追加" adds
// a folder chosen in the folder chooser, "削除" removes the selected rows;
// folders dropped on the page are added (dropped files are not). Every change
// writes UpFolder.txt and rebuilds the shared list, which writes a new list
// file for other nodes to fetch.
//
// The scan runs on a worker thread (CShareActions::RebuildShareInBackground):
// the status text says "読み込み中..." meanwhile, the window goes on, and the
// rows take their new counts when the list is in place. Files whose names
// cannot travel to other nodes are counted where the status text stands,
// once it is empty; the count's tooltip says why they were passed over.
#include "pages/CTabBaseDialog.h"
#include "ui/CUIListShareFolder.h"

#include <memory>
#include <string>
#include <vector>

class CBrowse;
class QLabel;

class CTabDlgShare : public CTabBaseDialog {
    Q_OBJECT
public:
    CTabDlgShare(CNodeActions& actions, QWidget* owner);
    ~CTabDlgShare() override;

    CUIListShareFolder& List() { return m_list; }
    // The count of files passed over for their names (hidden while none).
    QLabel& SkippedLabel() { return *m_skipped; }
    // The folder chooser "追加" uses (tests give one that answers by itself).
    void SetBrowse(std::unique_ptr<CBrowse> browse);

    // A dropped path: added when it names a folder.
    void OnDropFile(const std::string& path) override;

    // The three buttons.
    void OnRebuild();
    void OnAdd();
    void OnDelete();
    // Shares `path` and rebuilds.
    void AddFolder(const std::string& path);
    // The list's menu: this node's shared files, each with its link.
    void OnSharedFiles();

    // The folder paths of the rows, in the list's order.
    std::vector<std::string> ListedFolders() const;

protected:
    void OnInitDialog() override;
    // The shared folders are few: no quick filter.
    bool HasQuickFilter() const override { return false; }
    void Layout() override;

private:
    // The rows as the finished rebuild counted them, once no other rebuild
    // follows it.
    void ShowRebuilt();
    void ShowSkipped(int count);

    CUIListShareFolder m_list;
    QLabel* m_skipped;
    std::unique_ptr<CBrowse> m_browse;
};
