#pragma once
// The list of the shared folders page: one row per shared folder, its path
// and the number of files its scan found (rows of two engine strings, kept
// by CListCtrlEx). Green on black, the count in orange; the column widths
// live in Setting.ini under LIST_SHARE_FOLDER and are written back when the
// list goes. Local files dropped on it go to the page.
#include "ui/CListCtrlEx.h"

#include <functional>
#include <string>

class CTabDlgShareFolders : public CListCtrlEx {
    Q_OBJECT
public:
    static constexpr const char* kSection = "LIST_SHARE_FOLDER";

    explicit CTabDlgShareFolders(QWidget* parent = nullptr) : CListCtrlEx(parent) {}

    // The node's data folder, where Setting.ini lies; before SetUp.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    // Where dropped paths go.
    void SetDropHandler(std::function<void(const std::string&)> handler) {
        m_dropHandler = std::move(handler);
    }

    void SetUp() override;
    void OnDropFile(const std::string& path) override;
    void GetCellColors(int row, int column, QColor& text, QColor& background) const override;

private:
    std::string m_programFolder;
    std::function<void(const std::string&)> m_dropHandler;
};
