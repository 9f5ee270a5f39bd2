#pragma once
// One half of the main window: a tab strip across the top and, below it, one
// page per tab. Selecting a tab shows its page and hides the others; hidden
// pages keep running. Each half says which tabs it has (CreateTabs).
#include "ui/CBaseDialogList.h"

#include <QTabBar>
#include <QWidget>

class CNodeActions;

class CBaseFormView : public QWidget {
    Q_OBJECT
public:
    explicit CBaseFormView(CNodeActions& actions, QWidget* parent = nullptr);
    ~CBaseFormView() override;

    // Builds the tabs and their pages (once, when the frame is made).
    void OnInitialUpdate();
    // With -1, shows the page of the selected tab; otherwise selects tab
    // `index` first.
    void SelectPage(int index);

    // Ctrl+F: the focus to the quick filter of the page shown; false when
    // that page has none.
    bool FocusQuickFilter();

    QTabBar& TabStrip() { return *m_tabs; }
    CBaseDialogList& Pages() { return m_pages; }

protected:
    // Inserts the four tabs and constructs their pages in tab order, then
    // lays them out.
    virtual void CreateTabs() = 0;
    void LayoutPages();
    // Appends a tab with its page.
    void AddTab(const QString& text, CBaseDialog* page);

    void resizeEvent(QResizeEvent* event) override;

    CNodeActions& m_actions;

private:
    int PageTop() const;

    QTabBar* m_tabs;
    CBaseDialogList m_pages;
};
