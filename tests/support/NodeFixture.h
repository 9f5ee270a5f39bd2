#pragma once
// A node on its own temporary data folder, with a nickname.
#include "manage/CNode.h"
#include "support/TempFolder.h"

#include <memory>

// What a node gets in a test: timers that run when platform::ManualClock
// moves, and a lookup table of names (empty: no name has an address, and no
// lookup leaves the machine).
inline CNodeServices TestServices(platform::ManualResolver** resolver = nullptr) {
    auto manual = std::make_unique<platform::ManualResolver>();
    if (resolver)
        *resolver = manual.get();
    return {std::make_unique<platform::ManualTimers>(), std::move(manual)};
}

class TestNode {
public:
    explicit TestNode(const std::string& nickname = "nodeA") {
        WriteBytes(m_dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=" + nickname + "\r\n");
        m_node = std::make_unique<CNode>(m_dir.Path(), TestServices(&m_resolver));
    }
    // Starts the hub (its timers run as the manual clock moves) and listens
    // on a port the system chooses, which becomes the node's own port.
    int Listen() {
        m_node->Hub().Start();
        if (!m_node->theListenSock.Listen(0))
            return -1;
        int port = m_node->theListenSock.LocalPort();
        m_node->theIniFileData.Server().SetFilePort(port);
        return port;
    }
    CNode& operator*() { return *m_node; }
    CNode* operator->() { return m_node.get(); }
    const TempFolder& Dir() const { return m_dir; }
    // The node's name lookups.
    platform::ManualResolver& Resolver() { return *m_resolver; }

private:
    TempFolder m_dir;
    platform::ManualResolver* m_resolver = nullptr;
    std::unique_ptr<CNode> m_node;
};
