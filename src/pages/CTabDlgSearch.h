#pragma once
// The search page (upper half): a keyword edit, the "検索" button and a strip
// of result tabs, one per search, each labelled with its keyword. A click on
// a tab searches it again, so its results follow the lists fetched since. The
// keywords of the open tabs are kept in KeyWord.txt: the tabs come back at
// the next start. The hit count says how many rows a tab's quick filter
// leaves of all its hits while it narrows them.
#include "pages/CTabBaseDialog.h"
#include "ui/CBaseDialogList.h"

#include <QMenu>

#include <string>
#include <vector>

class CTabDlgSearchChild;
class QLineEdit;
class QPushButton;
class QTabBar;

class CTabDlgSearch : public CTabBaseDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = kSearchTemplate;
    static constexpr int kIdKeyword = 1035;
    static constexpr int kIdSearch = 1014;
    static constexpr int kIdTabs = 1020;
    // The tab strip's menu: delete the selected tab.
    static constexpr int kCmdDelete = 32781;
    // The tab strip lies this far below the top, this high; the result pages
    // fill the page below it.
    static constexpr int kTabsTop = 28;
    static constexpr int kTabsHeight = 24;

    CTabDlgSearch(CNodeActions& actions, QWidget* owner);
    // Writes the keywords of the open tabs to KeyWord.txt.
    ~CTabDlgSearch() override;

    // Opens a tab labelled `keyword`, searches it and brings it forward. The
    // keyword is used as it is: prepared text, or "$$$" and a host, which
    // lists every row fetched from that host.
    void AddSearch(const std::string& keyword);
    // The search command: the edit's text prepared (lower case, full-width
    // blanks as blanks, trimmed); blank text opens nothing.
    void OnSearch();
    // Deletes the selected tab and its results; the tab now at its place (or
    // the last) is selected. The hit count stays as it was.
    void DeleteSelectedTab();
    // What a click on tab `index` does: its page searches again, is shown,
    // and the hit count follows.
    void SearchAgain(int index);

    int TabCount() const { return static_cast<int>(m_pages.GetSize()); }
    CTabDlgSearchChild* ResultPage(int index) const;
    const std::vector<std::string>& TabKeywords() const { return m_keywords; }
    QTabBar& TabStrip() const { return *m_tabs; }
    QLineEdit& KeywordEdit() const { return *m_edit; }
    QMenu& TabMenu() { return m_tabMenu; }
    // The tab menu's "欲しいものにする": the selected tab's keyword made a
    // wish (looked for in every list that arrives), or no longer one.
    ActionOutcome MarkWished(bool on);
    // "見つけたら自動でダウンロード": a wish that downloads what it finds by
    // itself; turned off, the wish stays and only tells.
    ActionOutcome MarkAutoDownload(bool on);
    // The marks of the tab menu, from the wish of the selected tab.
    void FollowWishMarks();
    QAction& WishedAction() const { return *m_wished; }
    QAction& AutoDownloadAction() const { return *m_autoDownload; }
    // "見つかったもの...": the new files the wishes found.
    void ShowFound();
    // The quick filter of the result tab shown.
    bool FocusQuickFilter() override;

protected:
    // The tabs of KeyWord.txt, each searched at once.
    void OnInitDialog() override;
    void Layout() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ActionOutcome MarkWish(bool on, bool autoMark);
    void UpdateHitCount();
    void SaveKeywords();

    CBaseDialogList m_pages;
    std::vector<std::string> m_keywords;
    QLineEdit* m_edit;
    QPushButton* m_search;
    QTabBar* m_tabs;
    QMenu m_tabMenu;
    QAction* m_wished = nullptr;
    QAction* m_autoDownload = nullptr;
    // Selection changes made by the page itself show the page without
    // touching the hit count.
    bool m_quiet = false;
};
