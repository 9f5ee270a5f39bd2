#include "net/CReceiveDownNodeSock.h"

#include "net/CNodeContext.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"

CReceiveDownNodeSock::CReceiveDownNodeSock(CNodeContext& node, const std::string& protocolName)
    : CReceiveDownFileSock(node, protocolName), m_nodeList(node.ProgramFolder()) {
    m_nodeList.SetNotify([this] {
        // The file was read and removed: its name is free for another list.
        ReleaseCachePath();
        m_loaded = true;
        MarkChanged();
        Node().ListLoaded(*this);
    });
}

CReceiveDownNodeSock::~CReceiveDownNodeSock() {
    CloseCachePair();
    m_nodeList.EndThread();
    ReleaseCachePath();
}

void CReceiveDownNodeSock::SetRequest(const CStringArrayData&, const std::string&) {
    // Each fetch writes a cache file of its own, even when another list of
    // the same peer is still arriving: sharing one would have each fetch
    // delete and overwrite the other's file, and both lists would be cut or
    // mixed. Joining a running fetch instead would need the two rows to share
    // one connection's fate; a second file is the simpler sound choice.
    ReleaseCachePath();
    CConnectIPData peer = GetPeer();
    m_claimedPath =
        Node().ClaimListCachePath(peer.GetHost() + "_" + std::to_string(peer.GetPort()));
    DeleteFileForce(m_claimedPath);
    GetItemInfo().SetPath(m_claimedPath);
}

void CReceiveDownNodeSock::ReleaseCachePath() {
    if (m_claimedPath.empty())
        return;
    Node().ReleaseListCachePath(m_claimedPath);
    m_claimedPath.clear();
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
