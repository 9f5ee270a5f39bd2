#pragma once
// A node on its own temporary data folder, with a nickname.
#include "manage/CNode.h"
#include "support/TempFolder.h"

#include <memory>

class TestNode {
public:
    explicit TestNode(const std::string& nickname = "nodeA") {
        WriteBytes(m_dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=" + nickname + "\r\n");
        m_node = std::make_unique<CNode>(m_dir.Path());
    }
    // Starts the hub (timers off: tests tick by hand) and listens on a port
    // the system chooses, which becomes the node's own port.
    int Listen() {
        m_node->Hub().Start(false);
        if (!m_node->theListenSock.Listen(0))
            return -1;
        int port = m_node->theListenSock.LocalPort();
        m_node->theIniFileData.Server().SetFilePort(port);
        return port;
    }
    CNode& operator*() { return *m_node; }
    CNode* operator->() { return m_node.get(); }
    const TempFolder& Dir() const { return m_dir; }

private:
    TempFolder m_dir;
    std::unique_ptr<CNode> m_node;
};
