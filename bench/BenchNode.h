#pragma once
// A node for benchmarks on its own temporary data folder, listening on a port
// the system chooses, with its hub's timers running.
#include "app/CNode.h"
#include "store/FileUtil.h"

#include <cstdlib>
#include <memory>
#include <string>

class BenchNode {
public:
    explicit BenchNode(const std::string& nickname, int lineSpeed) {
        char pattern[] = "/tmp/tovrel-bench-XXXXXX";
        m_folder = std::string(::mkdtemp(pattern)) + "/";
        m_node = std::make_unique<CNode>(m_folder);
        CIniFileData& ini = m_node->theIniFileData;
        ini.Server().SetNickName(nickname);
        ini.Server().SetLineSpeed(lineSpeed);
        ini.Client().SetLineSpeed(lineSpeed);
        ini.Server().SetLineNum(30);
        ini.Client().SetLineNum(30);
        m_node->Hub().Start(true);
        m_node->theListenSock.Listen(0);
        ini.Server().SetFilePort(m_node->theListenSock.LocalPort());
    }
    ~BenchNode() {
        m_node.reset();
        ShellDelete(m_folder.substr(0, m_folder.size() - 1));
    }
    CNode& operator*() { return *m_node; }
    CNode* operator->() { return m_node.get(); }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::unique_ptr<CNode> m_node;
};
