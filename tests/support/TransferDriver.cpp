#include "support/TransferDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

TransferDriver::TransferDriver(std::vector<CNode*> nodes, std::uint32_t stepMs)
    : m_nodes(std::move(nodes)), m_stepMs(stepMs) {}

bool TransferDriver::RunUntil(const std::function<bool()>& done, int realTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    std::uint32_t sinceTick = 0;
    while (!done()) {
        if (timer.elapsed() > realTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
        m_clock.Advance(m_stepMs);
        sinceTick += m_stepMs;
        if (sinceTick >= 1000) {
            sinceTick = 0;
            for (CNode* node : m_nodes)
                node->Hub().Tick1s();
        }
    }
    return true;
}

void ShareFolder(CNode& node, const std::string& folder) {
    CCSVServerFolderList& folders = node.theFileSendList.GetFolderList();
    folders.Load();
    folders.AddFolder(folder);
    folders.Save();
    node.theSharedFileList.Rebuild(folders);
}

std::string TestBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u ^ seed;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    return bytes;
}
