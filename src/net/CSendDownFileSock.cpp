/*
 * Answers the receiver's opening record with kSufCntFile over the control connection. It answers
 * the send-init record by checking that the path is shared, then taking the speed and offset and
 * queuing the send.
 */
#include "net/CSendDownFileSock.h"

#include "net/CFileCtrlComSock.h"
#include "net/CNodeContext.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"

bool CSendDownFileSock::OnMessage(const std::string& text) {
    CProtocolBase opening(Name(kSufFile));
    if (opening.Parse(text)) {
        SetState(kStateConnected);
        if (CFileCtrlComSock* ctrl = GetCtrlSock())
            ctrl->SendSuffix(kSufCntFile);
        return true;
    }
    CProtocolBaseFileName init(Name(kSufSendInit));
    if (init.Parse(text)) {
        // A path outside the shared folders is refused with kErrAccess, and no file is opened.
        if (!Node().IsInSharedFolder(init.GetFileName())) {
            SetError(kErrAccess, true);
            return true;
        }
        SetSpeed(init.GetSpeed());
        GetItemInfo().SetPosition(init.GetOffset());
        if (OpenSource(init.GetFileName()))
            StartQueued();
        return true;
    }
    return CBaseSendSock::OnMessage(text);
}
