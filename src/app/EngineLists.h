#pragma once
// The engine's list behind each kind the views and actions name. For app/'s
// own sources only: the front ends name lists by kind and never see these.
#include "app/Views.h"
#include "manage/CNode.h"

inline CBaseSockOpeList& EngineList(CNode& node, TransferList which) {
    switch (which) {
    case TransferList::Uploads:
        return node.theFileSendList;
    case TransferList::FetchedLists:
        return node.theListReceiveList;
    case TransferList::PushedLists:
        return node.theListSendList;
    case TransferList::Downloads:
        break;
    }
    return node.theFileReceiveList;
}

inline CCtrlMsgSockList& EngineList(CNode& node, NodeList which) {
    return which == NodeList::Connected ? node.theCtrlUpList : node.theCtrlDownList;
}
