#pragma once
// The nodes page actions: registered nodes (add, edit, delete), the
// connected nodes (register, clear the closed ones) and listening. The
// registered nodes are written to their file whenever they change.
#include "app/ActionOutcome.h"

#include <cstddef>
#include <string>

class CNode;

class CNodeListActions {
public:
    explicit CNodeListActions(CNode& node) : m_node(node) {}

    [[nodiscard]] ActionOutcome AddNode(const std::string& host, int port,
                                        const std::string& nickname);
    [[nodiscard]] ActionOutcome DeleteNode(std::size_t index);
    [[nodiscard]] ActionOutcome EditNode(std::size_t index, const std::string& host, int port,
                                         const std::string& nickname);

    [[nodiscard]] ActionOutcome SetListening(bool on);
    bool IsListening() const { return m_listening; }
    [[nodiscard]] ActionOutcome RegisterConnected(std::size_t index);
    void ClearClosedConnections();

    void SaveNodes();

private:
    CNode& m_node;
    bool m_listening = false;
};
