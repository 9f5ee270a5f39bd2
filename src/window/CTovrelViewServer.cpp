/*
 * Builds the lower half's four tabs (connected nodes, upload list, shared folders, uploads) and
 * lays them out.
 */
#include "window/CTovrelViewServer.h"

#include "pages/CTabDlgCtrlUp.h"
#include "pages/CTabDlgFileUp.h"
#include "pages/CTabDlgNodeUp.h"
#include "pages/CTabDlgShare.h"

void CTovrelViewServer::CreateTabs() {
    AddTab(tr("接続ノード"), new CTabDlgCtrlUp(m_actions, this));
    AddTab(tr("アップリスト"), new CTabDlgNodeUp(m_actions, this));
    AddTab(tr("共有フォルダ"), new CTabDlgShare(m_actions, this));
    AddTab(tr("アップロード"), new CTabDlgFileUp(m_actions, this));
    LayoutPages();
}
