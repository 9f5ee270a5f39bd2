/*
 * Carries out the nodes page actions on the node's control lists and its listening socket. Each
 * change to the registered list is followed by SaveNodes, which writes the host list; deleting and
 * clearing only mark entries dead. SetListening keeps m_listening and the port mapping in step
 * with the listen socket.
 */
#include "app/CNodeListActions.h"

#include "manage/CNode.h"

ActionOutcome CNodeListActions::AddNode(const std::string& host, int port,
                                        const std::string& nickname) {
    // Control characters in the host or nickname are refused before the port is checked.
    if (HasControlCharacter(host) || HasControlCharacter(nickname))
        return OutcomeCode::ControlCharacter;
    if (port == 0)
        return OutcomeCode::NodePortZero;
    m_node.theCtrlDownList.AddNode(host, port, nickname);
    SaveNodes();
    return OutcomeCode::Done;
}

ActionOutcome CNodeListActions::DeleteNode(std::size_t index) {
    CCtrlMsgSockList& list = m_node.theCtrlDownList;
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    // The connection is closed before the entry is marked dead, then the list is saved.
    list.GetAt(index)->Disconnect();
    list.GetAt(index)->SetState(kStateDead);
    SaveNodes();
    return OutcomeCode::Done;
}

ActionOutcome CNodeListActions::EditNode(std::size_t index, const std::string& host, int port,
                                         const std::string& nickname) {
    if (index >= m_node.theCtrlDownList.GetSize())
        return OutcomeCode::NoSuchEntry;
    if (HasControlCharacter(host) || HasControlCharacter(nickname))
        return OutcomeCode::ControlCharacter;
    // A new peer record replaces the whole address, so host, port and nickname all change
    // together.
    CConnectIPData peer;
    peer.SetHost(host);
    peer.SetPort(port);
    peer.SetNickname(nickname);
    m_node.theCtrlDownList.GetAt(index)->SetPeer(peer);
    SaveNodes();
    return OutcomeCode::Done;
}

ActionOutcome CNodeListActions::SetListening(bool on) {
    if (!on) {
        m_node.theListenSock.Close();
        m_listening = false;
        // The port mapping is updated on both paths, so it follows whatever state the socket ends
        // in.
        m_node.UpdatePortMapping();
        return OutcomeCode::Done;
    }
    const int port = m_node.theIniFileData.Server().GetFilePort();
    m_listening = m_node.theListenSock.Listen(port);
    m_node.UpdatePortMapping();
    if (m_listening)
        return OutcomeCode::Done;
    // A failure carries the port as text and the socket's setup error, e.g. "16500" with the error
    // text.
    return {OutcomeCode::ListenFailed, std::to_string(port), m_node.theListenSock.SetupError()};
}

ActionOutcome CNodeListActions::RegisterConnected(std::size_t index) {
    if (index >= m_node.theCtrlUpList.GetSize())
        return OutcomeCode::NoSuchEntry;
    const CConnectIPData peer = m_node.theCtrlUpList.GetAt(index)->GetPeer();
    // A connected peer with port zero cannot be registered; the outcome names its host.
    if (peer.IsPortZero())
        return {OutcomeCode::ConnectedPortZero, peer.GetHost()};
    // The new connection gets a copy of the connected peer's address and goes on the registered
    // list.
    auto* conn = new CCtrlMsgSock(m_node);
    conn->SetPeer(peer);
    m_node.theCtrlDownList.Add(conn);
    SaveNodes();
    return OutcomeCode::Done;
}

void CNodeListActions::ClearClosedConnections() {
    for (CCtrlMsgSock* conn : m_node.theCtrlUpList) {
        // Closed connections are only marked dead here; they stay in the list.
        if (!conn->IsOpen())
            conn->SetState(kStateDead);
    }
}

void CNodeListActions::SaveNodes() {
    m_node.theCtrlDownList.SaveHostList();
}
