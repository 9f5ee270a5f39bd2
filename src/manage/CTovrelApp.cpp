/*
 * Removes the node's "UpList" folder both when the application object is built and when it is
 * destroyed.
 */
#include "manage/CTovrelApp.h"

#include "store/FileUtil.h"

CTovrelApp::CTovrelApp(const std::string& programFolder) : m_programFolder(programFolder) {
    RemoveListFolder();
}

CTovrelApp::~CTovrelApp() {
    RemoveListFolder();
}

void CTovrelApp::RemoveListFolder() const {
    ShellDelete(m_programFolder + "UpList");
}
