#pragma once
// This node's shared folders with the number of files found in each, as the
// shared folders page lists them: rows of two fields (path, file count)
// added with AddRow or AddRows. Column widths come from Setting.ini
// (LIST_SHARE_FOLDER) and are written back when the list goes. Local paths
// dropped on it go to the drop handler (the shared folders page).
#include "app/Views.h"
#include "ui/CListCtrlEx.h"

#include <functional>
#include <string>
#include <vector>

class CUIListShareFolder : public CListCtrlEx {
    Q_OBJECT
public:
    static constexpr const char* kSection = "LIST_SHARE_FOLDER";
    static constexpr int kColumnFolder = 0;
    static constexpr int kColumnCount = 1;
    static inline const QColor kCountColor{255, 128, 0};

    explicit CUIListShareFolder(QWidget* parent = nullptr) : CListCtrlEx(parent) {}

    // The data folder whose Setting.ini keeps the widths; before SetUp.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    // Where dropped paths go.
    void SetDropHandler(std::function<void(const std::string&)> handler) {
        m_dropHandler = std::move(handler);
    }
    // Dark look; columns "共有フォルダ" (420) and "ファイル数" (100); the
    // stored widths.
    void SetUp() override;
    // The file count orange, the folder the dark look's green.
    void GetCellColors(int row, int column, QColor& text, QColor& background) const override;
    void OnDropFile(const std::string& path) override;

    // The rows := one per shared folder, with its count.
    void ShowShares(const std::vector<ShareRow>& shares);
    // Appends a row for `folder` alone, its files not counted yet.
    void AddFolder(const std::string& folder);
    // The folder of row `index` (in the order shown), empty when there is no
    // such row.
    std::string FolderAt(int index) const;
    // The folder of every row, in the order shown.
    std::vector<std::string> Folders() const;

private:
    std::string m_programFolder;
    std::function<void(const std::string&)> m_dropHandler;
};
