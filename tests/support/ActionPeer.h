#pragma once
// A whole node driven through the hub and the page actions, as the pages
// drive it, on a data folder that survives restarts of the node.
#include "app/CNodeActions.h"
#include "manage/CNode.h"
#include "store/CStringArrayData.h"
#include "store/FileUtil.h"
#include "support/LoopbackPeers.h"
#include "support/NodeFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A node on a data folder that survives restarts of the node.
class Peer {
public:
    Peer(const std::string& nickname, bool port0 = false, int uploadSpeed = 100000000) {
        WriteBytes(m_dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=" + nickname +
                                              "\r\nPORT0=" + (port0 ? "1" : "0") +
                                              "\r\nLINESPEED=" + std::to_string(uploadSpeed) +
                                              "\r\n[SET_CLIENT]\r\nLINESPEED=100000000\r\n");
        MakeDirs(m_dir / "share");
        Boot();
    }
    ~Peer() { Shut(); }

    // Start as the pages would; a node that can be reached listens on a port
    // the system chooses, kept across restarts.
    void Boot() {
        node = std::make_unique<CNode>(m_dir.Path(), TestServices());
        actions = std::make_unique<CNodeActions>(*node);
        if (!node->theIniFileData.Server().GetPort0() && m_port == 0) {
            Acceptor probe;
            m_port = probe.Port();
        }
        if (m_port)
            node->theIniFileData.Server().SetFilePort(m_port);
        EXPECT_TRUE(actions->Start(!node->theIniFileData.Server().GetPort0()).Succeeded());
    }
    void Shut() {
        if (!node)
            return;
        actions->Stop();
        actions.reset();
        node.reset();
    }
    std::string Share(const std::string& name, const std::string& bytes) {
        WriteBytes(m_dir / ("share/" + name), bytes);
        actions->Shares().AddShareFolder(m_dir / "share");
        return m_dir / ("share/" + name);
    }
    const TempFolder& Dir() const { return m_dir; }
    int Port() const { return m_port; }

    std::unique_ptr<CNode> node;
    std::unique_ptr<CNodeActions> actions;

private:
    TempFolder m_dir;
    int m_port = 0;
};

// A search row for "f.bin" (10 bytes) of "nodeB" on a loopback port that
// nobody listens on any more: a direct download of it cannot connect.
inline CStringArrayData RowOfAClosedPort() {
    int closed = 0;
    {
        Acceptor gone;
        closed = gone.Port();
    }
    return {"f.bin", "10", "/s/f.bin", "0", std::to_string(closed), "nodeB", "127.0.0.1"};
}
