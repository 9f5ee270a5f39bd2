/*
 * Runs the search tabs: a keyword edit and button, a tab strip, and one CTabDlgSearchChild result
 * page per tab. m_keywords, the tab strip and m_pages stay index-aligned: AddSearch appends to
 * each and DeleteSelectedTab removes the same index from each. Keywords are loaded in
 * OnInitDialog, and every add, delete and the destructor writes them back. The tab menu makes the
 * selected keyword a wish through the wish actions and redraws its check marks each time it opens.
 */
#include "pages/CTabDlgSearch.h"

#include "app/CNodeActions.h"
#include "pages/CTabDlgSearchChild.h"
#include "ui/UiHelpers.h"
#include "ui/WishFoundDialog.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

CTabDlgSearch::CTabDlgSearch(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner, kTemplate), m_edit(new QLineEdit(this)),
      m_search(new QPushButton(tr("検索"), this)), m_tabs(new QTabBar(this)), m_tabMenu(this) {
    // The controls are placed in dialog units scaled by the page's font; Layout later moves the
    // strip and the result pages.
    const QFont& f = font();
    m_edit->setGeometry(ui::DialogUnitsToPixels(f, 2, 1, 107, 14));
    m_search->setGeometry(ui::DialogUnitsToPixels(f, 110, 2, 50, 14));
    m_tabs->setGeometry(ui::DialogUnitsToPixels(f, 1, 17, 171, 15));
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    SetControl(kIdKeyword, m_edit);
    SetControl(kIdSearch, m_search);
    SetControl(kIdTabs, m_tabs);
    connect(m_search, &QPushButton::clicked, this, &CTabDlgSearch::OnSearch);
    // Keyboard moves on the strip show the page; a click also searches it
    // again (the filter below).
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Set only while DeleteSelectedTab works, when the strip's index and m_pages disagree for
        // a moment.
        if (m_quiet)
            return;
        m_pages.ShowPage(index);
        UpdateHitCount();
    });
    // The filter catches mouse releases for re-searching and the strip's context menu.
    m_tabs->installEventFilter(this);
    QAction* remove = m_tabMenu.addAction(tr("削除する"));
    remove->setData(kCmdDelete);
    connect(remove, &QAction::triggered, this, &CTabDlgSearch::DeleteSelectedTab);
    // The selected tab's keyword as a wish: looked for in every list that
    // arrives, and what it finds downloaded by itself when asked.
    m_tabMenu.addSeparator();
    m_wished = m_tabMenu.addAction(tr("欲しいものにする"));
    m_wished->setCheckable(true);
    connect(m_wished, &QAction::triggered, this,
            [this](bool on) { static_cast<void>(MarkWished(on)); });
    m_autoDownload = m_tabMenu.addAction(tr("見つけたら自動でダウンロード"));
    m_autoDownload->setCheckable(true);
    connect(m_autoDownload, &QAction::triggered, this,
            [this](bool on) { static_cast<void>(MarkAutoDownload(on)); });
    QAction* found = m_tabMenu.addAction(tr("見つかったもの..."));
    connect(found, &QAction::triggered, this, &CTabDlgSearch::ShowFound);
    // The marks are recomputed each time the menu opens, so they follow whichever tab is now
    // selected.
    connect(&m_tabMenu, &QMenu::aboutToShow, this, &CTabDlgSearch::FollowWishMarks);
}

void CTabDlgSearch::FollowWishMarks() {
    const int index = m_tabs->currentIndex();
    // No tab is selected, or the index is past the keywords, so both items are disabled and
    // unchecked.
    const bool tab = index >= 0 && index < static_cast<int>(m_keywords.size());
    const WishActions& wishes = Actions().Wishes();
    const std::size_t wish =
        tab ? wishes.Find(m_keywords[static_cast<std::size_t>(index)]) : SIZE_MAX;
    m_wished->setEnabled(tab);
    m_autoDownload->setEnabled(tab);
    m_wished->setChecked(wish != SIZE_MAX);
    m_autoDownload->setChecked(wish != SIZE_MAX && wishes.Wishes()[wish].autoDownload);
}

ActionOutcome CTabDlgSearch::MarkWished(bool on) {
    return MarkWish(on, false);
}

ActionOutcome CTabDlgSearch::MarkAutoDownload(bool on) {
    return MarkWish(on, true);
}

ActionOutcome CTabDlgSearch::MarkWish(bool on, bool autoMark) {
    const int index = m_tabs->currentIndex();
    // No tab is selected, so no wish changes and NoSuchEntry is returned unshown.
    if (index < 0 || index >= static_cast<int>(m_keywords.size()))
        return OutcomeCode::NoSuchEntry;
    WishActions& wishes = Actions().Wishes();
    const std::string& keyword = m_keywords[static_cast<std::size_t>(index)];
    const std::size_t wish = wishes.Find(keyword);
    ActionOutcome outcome;
    // Turning either mark on calls Add, so ticking auto-download on a plain keyword adds a wish
    // that already downloads.
    if (on)
        outcome = wishes.Add(keyword, autoMark);
    else if (wish != SIZE_MAX)
        outcome = autoMark ? wishes.SetAutoDownload(wish, false) : wishes.Remove(wish);
    ShowOutcome(outcome);
    // The checks are redrawn from the wish list, so after a failed Add they still match what is
    // stored.
    FollowWishMarks();
    return outcome;
}

void CTabDlgSearch::ShowFound() {
    ui::WishFoundDialog dialog(Actions(), this);
    dialog.exec();
}

CTabDlgSearch::~CTabDlgSearch() {
    // The destructor writes the open tabs once more.
    SaveKeywords();
}

void CTabDlgSearch::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    Actions().Search().LoadKeywords();
    // A copy is kept because each AddSearch below replaces the stored keywords while the loop
    // runs.
    const std::vector<std::string> saved = Actions().Search().Keywords();
    for (const std::string& keyword : saved)
        AddSearch(keyword);
}

void CTabDlgSearch::SaveKeywords() {
    Actions().Search().ReplaceKeywords(m_keywords);
}

CTabDlgSearchChild* CTabDlgSearch::ResultPage(int index) const {
    // TabCount counts m_pages, so the bound matches the pages and not just the strip.
    if (index < 0 || index >= TabCount())
        return nullptr;
    // Only AddSearch adds pages, and each is a CTabDlgSearchChild, so the cast holds.
    return static_cast<CTabDlgSearchChild*>(m_pages.GetAt(static_cast<std::size_t>(index)));
}

void CTabDlgSearch::OnSearch() {
    // A character the code page cannot hold cannot be in any fetched name.
    const std::optional<std::string> typed = ui::ToCp932(m_edit->text());
    if (!typed)
        return;
    const std::string keyword = CSearchActions::PrepareKeyword(*typed);
    // Text that prepares to nothing, such as only blanks, opens no tab.
    if (!keyword.empty())
        AddSearch(keyword);
}

void CTabDlgSearch::AddSearch(const std::string& keyword) {
    m_keywords.push_back(keyword);
    {
        // Adding the first tab to an empty strip makes it current and would emit currentChanged
        // before the tab's page exists.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(ui::FromCp932(keyword));
    }
    auto* page = new CTabDlgSearchChild(Actions(), this);
    page->CreateModeless(this);
    // A page's filter changes alter the hit count only while that page is the one shown.
    connect(&page->List(), &CListCtrlBase::filterTextChanged, this, [this, page] {
        if (ResultPage(m_tabs->currentIndex()) == page)
            UpdateHitCount();
    });
    // Setting the keyword runs the search; the page is shown alone right after.
    page->SetKeyword(keyword);
    m_pages.AddPointer(page);
    m_pages.ShowOnlyPage(page);
    // The new page is moved into the area below the strip.
    Layout();
    {
        const QSignalBlocker quiet(m_tabs);
        // Blocked because ShowOnlyPage has already shown the page; the count is set just below.
        m_tabs->setCurrentIndex(m_tabs->count() - 1);
    }
    UpdateHitCount();
    SaveKeywords();
}

void CTabDlgSearch::DeleteSelectedTab() {
    int index = m_tabs->currentIndex();
    if (index < 0 || index >= TabCount())
        return;
    // A QSignalBlocker is not used here; the flag instead makes the strip's handler skip every
    // change until the three lists are aligned again.
    m_quiet = true;
    m_tabs->removeTab(index);
    m_pages.RemoveAt(static_cast<std::size_t>(index));
    m_keywords.erase(m_keywords.begin() + index);
    // For example, deleting tab 2 of three selects tab 1; deleting tab 0 of three selects the new
    // tab 0.
    if (index >= TabCount())
        index = TabCount() - 1;
    m_tabs->setCurrentIndex(index);
    m_pages.ShowPage(index);
    m_quiet = false;
    SaveKeywords();
}

void CTabDlgSearch::SearchAgain(int index) {
    CTabDlgSearchChild* page = ResultPage(index);
    if (!page)
        return;
    page->Refresh();
    m_pages.ShowOnlyPage(page);
    UpdateHitCount();
}

bool CTabDlgSearch::FocusQuickFilter() {
    CTabDlgSearchChild* page = ResultPage(m_tabs->currentIndex());
    // False when there is no result page to focus.
    return page && page->FocusQuickFilter();
}

void CTabDlgSearch::UpdateHitCount() {
    CTabDlgSearchChild* page = ResultPage(m_tabs->currentIndex());
    if (!page)
        return;
    const CUIListShareFile& list = page->List();
    // While the tab's quick filter narrows it: the rows shown of all hits.
    if (list.VisibleCount() != list.GetItemCount() || !list.FilterText().isEmpty())
        SetStatusText(tr("ヒット数: %1 / %2").arg(list.VisibleCount()).arg(list.GetItemCount()));
    else
        SetStatusText(tr("ヒット数: %1").arg(list.GetItemCount()));
}

void CTabDlgSearch::Layout() {
    CTabBaseDialog::Layout();
    // The strip spans the page's whole width.
    m_tabs->setGeometry(0, kTabsTop, width(), kTabsHeight);
    const int top = kTabsTop + kTabsHeight;
    // The last size argument never falls below the strip's bottom edge, even on a very short page.
    m_pages.MovePages(0, top, width(), std::max(top, height()));
}

void CTabDlgSearch::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    bool inResults = false;
    // Enter counts as inside the results when the focus widget belongs to any result page, shown
    // or not.
    for (CBaseDialog* page : m_pages)
        inResults = inResults || (focus && page->isAncestorOf(focus));
    // Enter in the edit or on the strip runs a search; inside a result page it goes on to the base
    // class, so the list gets it.
    if (enter && !inResults) {
        OnSearch();
        event->accept();
        return;
    }
    CTabBaseDialog::keyPressEvent(event);
}

bool CTabDlgSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tabs) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // A release outside every tab gives -1 and does nothing.
                const int index = m_tabs->tabAt(mouse->position().toPoint());
                // The press already selected the tab.
                if (index >= 0 && index == m_tabs->currentIndex())
                    SearchAgain(index);
            }
        } else if (event->type() == QEvent::ContextMenu) {
            m_tabMenu.popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            // Returning true consumes the event, so the strip does nothing more with it.
            return true;
        }
    }
    return CTabBaseDialog::eventFilter(watched, event);
}
