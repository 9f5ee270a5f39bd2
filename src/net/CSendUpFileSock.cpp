/*
 * Drives the sending side of an up-request transfer. A connect acknowledgement reports the
 * operation number, file size and path over the control connection. A send-init-up message then
 * sets speed and offset and queues the send. Anything else falls to the base sender.
 */
#include "net/CSendUpFileSock.h"

#include "net/CFileCtrlComSock.h"
#include "net/CNodeContext.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"

bool CSendUpFileSock::OnMessage(const std::string& text) {
    CProtocolBase cntFile(Name(kSufCntFile));
    if (cntFile.Parse(text)) {
        CProtocolBaseFileName info(Name(kSufUpInfo));
        info.SetNumber(GetOperationNumber());
        info.SetFile(GetItemInfo().GetSize(), GetItemInfo().GetPath());
        CFileCtrlComSock* ctrl = GetCtrlSock();
        // A missing control connection counts as a failed send, the same as a send that fails.
        if (!ctrl || !ctrl->SendText(info.Build(Node())))
            SetError(kErrSend, true);
        return true;
    }
    CProtocolBaseFileName initUp(Name(kSufSendInitUp));
    if (initUp.Parse(text)) {
        SetSpeed(initUp.GetSpeed());
        GetItemInfo().SetPosition(initUp.GetOffset());
        StartQueued();
        return true;
    }
    return CBaseSendSock::OnMessage(text);
}
