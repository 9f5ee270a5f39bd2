/*
 * Builds one half of the main window. A QTabBar sits at the top and pages are stacked below it.
 * The tab bar's change signal drives page switching through SelectPage(-1). Pages are added hidden
 * by AddTab inside CreateTabs, and are then created and placed by LayoutPages. resizeEvent keeps
 * the strip and pages matched to the view's size.
 */
#include "ui/CBaseFormView.h"

#include <QResizeEvent>

CBaseFormView::CBaseFormView(CNodeActions& actions, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_tabs(new QTabBar(this)) {
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    // Every change of tab, whether by the user or by code, ends up showing the page of the current
    // tab.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { SelectPage(-1); });
}

// The pages go with the page list, before the view's own children.
CBaseFormView::~CBaseFormView() = default;

void CBaseFormView::OnInitialUpdate() {
    // An empty strip means the tabs were never built, so repeated calls do nothing.
    if (m_tabs->count() == 0)
        CreateTabs();
}

void CBaseFormView::AddTab(const QString& text, CBaseDialog* page) {
    page->setParent(this);
    page->hide();
    m_pages.AddPointer(page);
    // Adding the first tab would make it current and emit currentChanged before the pages exist,
    // so the signal is held back.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->addTab(text);
}

int CBaseFormView::PageTop() const {
    return m_tabs->sizeHint().height();
}

void CBaseFormView::LayoutPages() {
    m_tabs->setGeometry(0, 0, width(), PageTop());
    m_pages.CreatePages(0, PageTop(), width(), height(), this);
    // CreatePages has already shown page 0, so this only matters when the strip is on another tab.
    m_tabs->setCurrentIndex(0);
}

void CBaseFormView::SelectPage(int index) {
    // Example: with tab 1 current, SelectPage(3) switches the strip and returns, and the signal
    // re-enters here with -1 to show page 3.
    if (index >= 0 && index != m_tabs->currentIndex()) {
        // The tab strip's change signal comes back here with -1.
        m_tabs->setCurrentIndex(index);
        return;
    }
    m_pages.ShowPage(m_tabs->currentIndex());
}

bool CBaseFormView::FocusQuickFilter() {
    const int index = m_tabs->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_pages.GetSize())
        return false;
    return m_pages.GetAt(static_cast<std::size_t>(index))->FocusQuickFilter();
}

void CBaseFormView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_tabs->setGeometry(0, 0, width(), PageTop());
    m_pages.MovePages(0, PageTop(), width(), height());
}
