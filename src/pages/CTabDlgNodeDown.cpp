/*
 * Shows the fetches of other nodes' lists and turns the selected ones into search requests.
 * OnInitDialog binds the list to FetchedLists and starts both timers, which show the row count.
 * The browse command gathers one keyword per selected row from the list actions. It emits
 * browseRequested for each keyword and then brings the search page of the parent view forward.
 */
#include "pages/CTabDlgNodeDown.h"

#include "app/CNodeActions.h"
#include "pages/ProgressPage.h"
#include "ui/CBaseFormView.h"

#include <QAbstractButton>

CTabDlgNodeDown::CTabDlgNodeDown(CNodeActions& actions, QWidget* owner)
    : CTabBaseDialog(actions, owner), m_list(this), m_menu(this),
      m_timer1(actions.Timers().MakeTimer([this] { OnTimer(); })),
      m_timer2(actions.Timers().MakeTimer([this] { OnTimer(); })) {
    // The only menu item, with the same OnCommand entry as button 1.
    pages::AddCommand(m_menu, kIdBrowse, tr("共有ファイル参照"), [this](int id) { OnCommand(id); });
}

QAction* CTabDlgNodeDown::MenuAction(int id) const {
    return pages::FindCommand(m_menu, id);
}

void CTabDlgNodeDown::OnInitDialog() {
    CTabBaseDialog::OnInitDialog();
    Button(kIdButton1)->setText(tr("消去"));
    connect(Button(kIdButton1), &QAbstractButton::clicked, this, [this] { OnCommand(kIdButton1); });
    Button(kIdButton2)->hide();
    Button(kIdButton3)->hide();
    // With FetchedLists bound, a row index is the index that BrowseKeyword expects.
    pages::AttachProgressList(m_list, kListName, Actions(), TransferList::FetchedLists);
    m_list.SetContextMenu(&m_menu);
    SetListControl(&m_list);
    m_timer1->Start(pages::kTick1Ms, true);
    m_timer2->Start(pages::kTick2Ms, true);
}

void CTabDlgNodeDown::OnTimer() {
    // The count is all the list's rows, finished or not.
    SetStatusText(tr("ノード数: %1").arg(m_list.GetItemCount()));
}

void CTabDlgNodeDown::OnCommand(int id) {
    // Unknown ids fall through both branches and do nothing.
    if (id == kIdButton1)
        m_list.ClearDone();
    else if (id == kIdBrowse)
        OnBrowse();
}

std::vector<std::string> CTabDlgNodeDown::BrowseKeywords() {
    std::vector<std::string> keywords;
    for (CListModel::ItemData key : m_list.SelectedKeys()) {
        const int index = m_list.ListIndexOf(key);
        if (index < 0)
            continue;
        std::string keyword = Actions().Lists().BrowseKeyword(static_cast<std::size_t>(index));
        // An empty keyword means the row gave no search, so that row adds nothing.
        if (!keyword.empty())
            keywords.push_back(std::move(keyword));
    }
    return keywords;
}

void CTabDlgNodeDown::OnBrowse() {
    // The search page is the third page of this page's view.
    auto* view = qobject_cast<CBaseFormView*>(parentWidget());
    // The parent must be a CBaseFormView with more than kSearchPageIndex pages, here at least
    // three; otherwise nothing is emitted.
    if (!view || view->Pages().GetSize() <= static_cast<std::size_t>(kSearchPageIndex))
        return;
    for (const std::string& keyword : BrowseKeywords()) {
        emit browseRequested(QByteArray::fromStdString(keyword));
        // The page is selected after every keyword, so with two selected rows there are two emits
        // and two selections.
        view->SelectPage(kSearchPageIndex);
    }
}
