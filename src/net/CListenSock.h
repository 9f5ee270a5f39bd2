#pragma once
// The one listening socket of a node. A waiting connection is reported to the
// notification target, which accepts it.
#include "net/CAsyncSocketPlus.h"

class CEngineNotify;

class CListenSock : public CAsyncSocketPlus {
public:
    // Stores the port asked for, then listens on it.
    bool Listen(int port) override;
    // The port last asked for in Listen; -1 before.
    int GetListenPort() const { return m_port; }
    void SetNotify(CEngineNotify* target) { m_target = target; }

protected:
    // With no target, the waiting connection is accepted and dropped, so it
    // cannot keep the socket signalling (when no descriptor is left for it,
    // the socket stops reporting until it listens anew).
    void OnAccept(int error) override;

private:
    CEngineNotify* m_target = nullptr;
    int m_port = -1;
};
