/*
 * Answers a list-file request: a send-init message sets speed and resume offset, then opens this
 * node's list file and queues the send; other messages go to the file sender.
 */
#include "net/CSendDownNodeSock.h"

#include "net/CNodeContext.h"
#include "protocol/CProtocolBase.h"
#include "protocol/MessageNames.h"

bool CSendDownNodeSock::OnMessage(const std::string& text) {
    CProtocolBaseFileName init(Name(kSufSendInit));
    if (init.Parse(text)) {
        SetSpeed(init.GetSpeed());
        GetItemInfo().SetPosition(init.GetOffset());
        if (OpenSource(Node().GetListFilePath()))
            StartQueued();
        return true;
    }
    return CSendDownFileSock::OnMessage(text);
}
