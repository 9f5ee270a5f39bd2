#include "net/CListenSock.h"

#include "net/CEngineNotify.h"

bool CListenSock::Listen(int port) {
    m_port = port;
    return CAsyncSocketPlus::Listen(port);
}

void CListenSock::OnAccept(int error) {
    if (error != 0)
        return;
    if (m_target) {
        m_target->OnListenAccept(*this);
        return;
    }
    CAsyncSocketPlus dropped;
    if (!AcceptInto(dropped) && IsOutOfDescriptors(LastAcceptError()))
        PauseAccepting(); // nobody to serve it: no use trying again and again
}
