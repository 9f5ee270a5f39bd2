#pragma once
// A node on its own temporary data folder, with a nickname.
#include "app/CNode.h"
#include "support/TempFolder.h"

#include <memory>

class TestNode {
public:
    explicit TestNode(const std::string& nickname = "nodeA") {
        WriteBytes(m_dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=" + nickname + "\r\n");
        m_node = std::make_unique<CNode>(m_dir.Path());
    }
    CNode& operator*() { return *m_node; }
    CNode* operator->() { return m_node.get(); }
    const TempFolder& Dir() const { return m_dir; }

private:
    TempFolder m_dir;
    std::unique_ptr<CNode> m_node;
};
