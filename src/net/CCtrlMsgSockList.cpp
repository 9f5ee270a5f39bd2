#include "net/CCtrlMsgSockList.h"

#include "net/CNodeContext.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageFields.h"
#include "store/CHostList.h"
#include "store/TextUtil.h"

int CCtrlMsgSockList::Add(CCtrlMsgSock* conn) {
    conn->SetCtrlNotify(m_target);
    conn->SetOwnerList(this);
    RemoveDead();
    return AddPointer(conn);
}

void CCtrlMsgSockList::KeepAlive() {
    for (CCtrlMsgSock* conn : *this) {
        // One whose peer's name is still being looked up has not connected
        // yet: there is nothing to ping and no silence to judge.
        if (!conn->IsOpen() || conn->IsResolving())
            continue;
        // The peer's silence ends the connection, not a ping that fails: to a
        // peer that vanished without closing (a cable pulled: no FIN, no
        // RST), a ping still goes into the send buffer without complaint,
        // and the system calls the connection broken only once TCP gives up
        // retransmitting, many minutes later. Both sides ping every 30 s,
        // so a living peer is never silent this long, and one that vanished
        // is ended at the first run after kSilenceMs of silence: at most
        // kSilenceMs and one period after its last message. This needs no
        // socket option (no TCP keep-alive, no TCP_USER_TIMEOUT) and no
        // change on the wire.
        if (conn->GetTimer().Elapsed() > CCtrlMsgSock::kSilenceMs) {
            conn->SetError(kErrSilent, true);
            conn->Disconnect();
            continue;
        }
        if (!conn->SendPing())
            conn->SetError(kErrSilent, true);
    }
}

int CCtrlMsgSockList::CountOpen() const {
    int open = 0;
    for (CCtrlMsgSock* conn : *this) {
        if (conn->IsOpen())
            ++open;
    }
    return open;
}

bool CCtrlMsgSockList::SaveHostList() const {
    CHostList hosts(m_node.ProgramFolder());
    for (CCtrlMsgSock* conn : *this) {
        if (conn->GetState() == kStateDead)
            continue;
        CConnectIPData peer = conn->GetPeer();
        hosts.push_back({peer.GetHost(), FormatInt64(peer.GetPort()), peer.GetNickname()});
    }
    return hosts.Save();
}

CCtrlMsgSock* CCtrlMsgSockList::AddNode(const std::string& host, int port,
                                        const std::string& nickname) {
    auto* conn = new CCtrlMsgSock(m_node);
    conn->SetPeerAddress(host, port, nickname);
    Add(conn);
    return conn;
}

void CCtrlMsgSockList::LoadHostList() {
    CHostList hosts(m_node.ProgramFolder());
    hosts.Load();
    for (const CStringArrayData& row : hosts) {
        if (row.size() < hostrow::kFieldCount)
            continue;
        int port = ReadNumber32(row[hostrow::kPort]);
        if (port == 0)
            continue;
        AddNode(row[hostrow::kHost], port, row[hostrow::kNickname]);
    }
}

CCtrlMsgSock* CCtrlMsgSockList::FindByHost(const std::string& host) const {
    for (CCtrlMsgSock* conn : *this) {
        if (conn->IsOpen() && conn->GetPeer().GetHost() == host)
            return conn;
    }
    return nullptr;
}

void CCtrlMsgSockList::RemoveDead() {
    for (std::size_t i = 0; i < GetSize();) {
        if (GetAt(i)->GetState() == kStateDead)
            RemoveAt(i);
        else
            ++i;
    }
}
