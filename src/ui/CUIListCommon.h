#pragma once
// A list whose rows are live engine objects. Its name is its section in
// Setting.ini, where its column widths are kept.
#include "ui/CListCtrlBase.h"

#include <string>

class CUIListCommon : public CListCtrlBase {
    Q_OBJECT
public:
    explicit CUIListCommon(QWidget* parent = nullptr) : CListCtrlBase(parent) {}

    // The name (Setting.ini section); the owning page sets it before SetUp.
    virtual void SetListName(const std::string& name) { m_listName = name; }
    const std::string& GetListName() const { return m_listName; }
    // The node's data folder, where Setting.ini lies.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    const std::string& GetProgramFolder() const { return m_programFolder; }
    virtual ItemData GetItemData(int index) const { return ItemDataAt(index); }

protected:
    // Reads the widths stored under the list's name (read only: these lists
    // never write them back).
    void LoadWidthsByName(const std::string& defaultText, const std::vector<int>& defaults) {
        BindWidthSetting(m_programFolder, m_listName, false);
        LoadColumnWidths(defaultText, defaults);
    }

private:
    std::string m_listName;
    std::string m_programFolder;
};
