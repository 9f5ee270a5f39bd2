/*
 * Handles a pushed list's up-info record: it claims a cache path from the peer, takes the size
 * from the offset, then sends the init-up reply.
 */
#include "net/CReceiveUpNodeSock.h"

#include "protocol/CProtocolBase.h"
#include "protocol/MessageNames.h"

bool CReceiveUpNodeSock::OnMessage(const std::string& text) {
    CProtocolBaseFileName info(Name(kSufUpInfo));
    if (info.Parse(text)) {
        SetRequest({}, {});
        GetItemInfo().SetSize(info.GetOffset());
        SendInitUp();
        return true;
    }
    return CReceiveDownNodeSock::OnMessage(text);
}
