/*
 * Maps each list kind to the CNode member holding it. Downloads, and any value the switch does not
 * name, give the file receive list; every node kind but Connected gives the down list.
 */
#include "app/EngineLists.h"

#include "manage/CNode.h"

CBaseSockOpeList& EngineList(CNode& node, TransferList which) {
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

CCtrlMsgSockList& EngineList(CNode& node, NodeList which) {
    return which == NodeList::Connected ? node.theCtrlUpList : node.theCtrlDownList;
}
