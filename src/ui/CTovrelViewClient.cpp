/*
 * Fills the upper form view with its four pages, each given the node and the page actions, and
 * lays them out once all four are added.
 */
#include "ui/CTovrelViewClient.h"

#include "pages/CTabDlgCtrlDown.h"
#include "pages/CTabDlgFileDown.h"
#include "pages/CTabDlgNodeDown.h"
#include "pages/CTabDlgSearch.h"

void CTovrelViewClient::CreateTabs() {
    AddTab("登録ノード", new CTabDlgCtrlDown(m_node, m_actions, this));
    AddTab("ダウンリスト", new CTabDlgNodeDown(m_node, m_actions, this));
    AddTab("検索", new CTabDlgSearch(m_node, m_actions, this));
    AddTab("ダウンロード", new CTabDlgFileDown(m_node, m_actions, this));
    LayoutPages();
}
