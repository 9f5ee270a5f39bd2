/*
 * Builds a CNode on a fresh folder under /tmp with the given nickname and speed, 30 lines each way
 * and its hub started. It then listens on a system-chosen port and records that port as the file
 * port. The destructor destroys the node before removing its folder. MakeFile writes test files
 * from one repeated 1 MB piece.
 */
#pragma once
// A node for benchmarks on its own temporary data folder, listening on a port
// the system chooses, with its hub's timers running.
#include "manage/CNode.h"
#include "store/FileUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class BenchNode {
public:
    explicit BenchNode(const std::string& nickname, int lineSpeed) {
        char pattern[] = "/tmp/tovrel-bench-XXXXXX";
        // The trailing slash added here is stripped again in the destructor before the folder is
        // deleted.
        m_folder = std::string(::mkdtemp(pattern)) + "/";
        m_node = std::make_unique<CNode>(m_folder);
        CIniFileData& ini = m_node->theIniFileData;
        ini.Server().SetNickName(nickname);
        ini.Server().SetLineSpeed(lineSpeed);
        ini.Client().SetLineSpeed(lineSpeed);
        ini.Server().SetLineNum(30);
        ini.Client().SetLineNum(30);
        m_node->Hub().Start();
        m_node->theListenSock.Listen(0);
        // Must follow Listen(0), since only then does LocalPort hold the port the system picked.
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

// A file of `size` bytes of a fixed pattern, written in 1 MB pieces.
inline void MakeFile(const std::string& path, std::int64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 2654435761u >> 24);
    for (std::int64_t left = size; left > 0;) {
        // Only the last piece is shorter: 2.5 MB is written as 1 MB, 1 MB, then 0.5 MB.
        auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
        // A short write ends the loop, leaving the file shorter than size.
        if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n))
            break;
        left -= static_cast<std::int64_t>(n);
    }
    ::close(fd);
}
