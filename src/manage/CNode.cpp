#include "manage/CNode.h"

#include "store/CacheFiles.h"

CNodeServices CNodeServices::Production() {
    return {std::make_unique<platform::QtTimers>(), std::make_unique<platform::SystemResolver>(),
            reach::GatewayPlace::FromEnvironment()};
}

CNode::CNode(const std::string& programFolder, CNodeServices services)
    : m_programFolder(programFolder), m_services(std::move(services)), theApp(programFolder),
      theSharedFileList(programFolder, &theIniFileData), theCtrlDownList(*this),
      theCtrlUpList(*this), theJudgeList(*this), theListSendList(programFolder),
      theFileSendList(programFolder), theListReceiveList(*this), theFileReceiveList(*this),
      theIniFileData(programFolder), thePortMapper(*m_services.timers, m_services.gateway),
      m_hub(std::make_unique<CEngineHub>(*this)) {
    thePortMapper.SetEnabled(theIniFileData.PortMapping().IsEnabled());
}

CNode::~CNode() {
    // The engine goes down in the reverse order of its objects: the settings
    // first (saved), then the transfer lists, the judges, the listening socket
    // and the control connections. The lists are emptied here, while the
    // settings they read are still there; the members then go in the same
    // order.
    m_hub.reset();
    thePortMapper.Stop(); // the gateway forwards nothing to a node that ended
    theIniFileData.Save();
    theFileReceiveList.RemoveAll();
    theListReceiveList.RemoveAll();
    theFileSendList.RemoveAll();
    theListSendList.RemoveAll();
    theJudgeList.RemoveAll();
    theListenSock.Close();
    theCtrlUpList.RemoveAll();
    theCtrlDownList.RemoveAll();
}

std::string CNode::GetNickName() {
    return theIniFileData.Server().GetNickName();
}

int CNode::GetClientLineSpeed() {
    return theIniFileData.Client().GetLineSpeed();
}

int CNode::GetFilePort() {
    return theIniFileData.Server().GetFilePort();
}

std::int64_t CNode::GetListFileSize() {
    return theSharedFileList.ListFileSize();
}

bool CNode::IsInSharedFolder(const std::string& path) const {
    return theFileSendList.GetFolderList().IsInSharedFolder(path);
}

std::string CNode::GetListFilePath() const {
    return theSharedFileList.ListFilePath();
}

void CNode::ListLoaded(CReceiveDownNodeSock& receiver) {
    m_hub->ListLoaded(receiver);
}

std::string CNode::ClaimListCachePath(const std::string& base) {
    // The first list of a peer keeps the name it always had; another one
    // fetched while that one runs gets "_2", "_3", ... The names in use are
    // few, and a file left by a node that was killed is taken over (and
    // replaced) by the next list of that name.
    for (int n = 1;; ++n) {
        std::string path =
            CachePath(m_programFolder, n == 1 ? base : base + "_" + std::to_string(n), 0);
        if (m_listCachePaths.insert(path).second)
            return path;
    }
}

void CNode::ReleaseListCachePath(const std::string& path) {
    m_listCachePaths.erase(path);
}

void CNode::UpdatePortMapping() {
    const bool listening = theListenSock.IsOpen() && theIniFileData.Server().GetFilePort() != 0;
    thePortMapper.SetListeningPort(listening ? theListenSock.LocalPort() : 0);
}
