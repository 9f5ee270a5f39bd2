#pragma once
// Fetches another node's list ("PRT_LISTDOWN"). The list is stored in the
// cache as host_port__incomplete__0 (host_port_2__incomplete__0 and so on
// while another list of that peer is arriving), always from its start, and loaded into
// this connection's own list when the connection closes; it never reaches the
// output folder.
#include "net/CReceiveDownFileSock.h"
#include "store/CCSVServerFileList.h"

class CReceiveDownNodeSock : public CReceiveDownFileSock {
public:
    explicit CReceiveDownNodeSock(CNodeContext& node,
                                  const std::string& protocolName = "PRT_LISTDOWN");
    ~CReceiveDownNodeSock() override;

    // The rows received (seven fields each), once loaded.
    const std::vector<CStringArrayData>& GetNodeList() const { return GetReceived()->rows; }
    // The same rows shared, with their names ready for search.
    const std::shared_ptr<const CCSVServerFileList::Received>& GetReceived() const {
        return m_nodeList.GetReceived();
    }
    bool IsListLoaded() const { return m_loaded; }
    // Loads a received list file on the list's worker (the peer's host as
    // each row's seventh field), as when the connection closes.
    void LoadListFile(const std::string& path);

    // The cache path from the peer's host and port, one no other list of this
    // node uses now; any old file there goes.
    void SetRequest(const CStringArrayData& row, const std::string& cachePath) override;
    // No resume for lists: the old cache pair is removed first.
    bool OpenCache() override;
    void Close() override;
    void StopWorkers() override { m_nodeList.EndThread(); }

private:
    // Closes the cache pair without moving anything; true when it was open.
    bool CloseCachePair();
    // Gives the cache path back to the node once the file is read or the
    // connection goes.
    void ReleaseCachePath();

    CCSVServerFileList m_nodeList;
    bool m_loaded = false;
    std::string m_claimedPath; // claimed from the node, until released
};
