#include "net/CReceiveDownNodeSock.h"

#include "net/CNodeContext.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"

CReceiveDownNodeSock::CReceiveDownNodeSock(CNodeContext& node, const std::string& protocolName)
    : CReceiveDownFileSock(node, protocolName), m_nodeList(node.ProgramFolder()) {
    m_nodeList.SetNotify([this] {
        m_loaded = true;
        MarkChanged();
        Node().ListLoaded(*this);
    });
}

CReceiveDownNodeSock::~CReceiveDownNodeSock() {
    CloseCachePair();
    m_nodeList.EndThread();
}

void CReceiveDownNodeSock::SetRequest(const CStringArrayData&, const std::string&) {
    CConnectIPData peer = GetPeer();
    std::string path =
        CachePath(Node().ProgramFolder(), peer.GetHost() + "_" + std::to_string(peer.GetPort()), 0);
    DeleteFileForce(path);
    GetItemInfo().SetPath(path);
}

bool CReceiveDownNodeSock::OpenCache() {
    const std::string& path = GetItemInfo().GetPath();
    DeleteFileForce(path + ".prog");
    DeleteFileForce(path);
    return CReceiveDownFileSock::OpenCache();
}

bool CReceiveDownNodeSock::CloseCachePair() {
    if (!GetFiles().IsOpen())
        return false;
    GetFiles().GetProg().DecUserCount();
    GetFiles().Close();
    return true;
}

void CReceiveDownNodeSock::LoadListFile(const std::string& path) {
    m_nodeList.StartLoad(path, GetPeer().GetHost());
}

void CReceiveDownNodeSock::Close() {
    const std::string path = GetFiles().GetPath();
    if (CloseCachePair())
        LoadListFile(path);
    CReceiveDownFileSock::Close();
}
