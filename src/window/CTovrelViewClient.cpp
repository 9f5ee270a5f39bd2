/*
 * Builds the upper half's four tabs (registered nodes, download lists, search, downloads) and lays
 * them out. The nodes page's two signals are re-emitted as this view's own, and a browse request
 * from the download lists goes through OpenSearch.
 */
#include "window/CTovrelViewClient.h"

#include "pages/CTabDlgCtrlDown.h"
#include "pages/CTabDlgFileDown.h"
#include "pages/CTabDlgNodeDown.h"
#include "pages/CTabDlgSearch.h"

void CTovrelViewClient::CreateTabs() {
    auto* nodes = new CTabDlgCtrlDown(m_actions, this);
    m_nodes = nodes;
    connect(nodes, &CTabDlgCtrlDown::transferStatusDue, this,
            &CTovrelViewClient::transferStatusDue);
    connect(nodes, &CTabDlgCtrlDown::nearbyNodeChosen, this, &CTovrelViewClient::nearbyNodeChosen);
    AddTab(tr("登録ノード"), nodes);
    auto* lists = new CTabDlgNodeDown(m_actions, this);
    AddTab(tr("ダウンリスト"), lists);
    m_search = new CTabDlgSearch(m_actions, this);
    // "共有ファイル参照" opens one tab per chosen node on the search page.
    connect(lists, &CTabDlgNodeDown::browseRequested, this,
            [this](const QByteArray& keyword) { OpenSearch(keyword.toStdString()); });
    // The page count taken just before the search page is added is its index: 2 when only the two
    // earlier tabs exist. OpenSearch selects it by this index.
    m_searchTab = static_cast<int>(Pages().GetSize());
    AddTab(tr("検索"), m_search);
    AddTab(tr("ダウンロード"), new CTabDlgFileDown(m_actions, this));
    LayoutPages();
}

void CTovrelViewClient::OpenSearch(const std::string& keyword) {
    // Null until CreateTabs has run.
    if (!m_search)
        return;
    m_search->AddSearch(keyword);
    SelectPage(m_searchTab);
}
