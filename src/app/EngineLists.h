#pragma once
// The engine's list behind each kind the views and actions name. For app/'s
// own sources only: the front ends name lists by kind and never see these.
#include "app/Views.h"

class CNode;
class CBaseSockOpeList;
class CCtrlMsgSockList;

CBaseSockOpeList& EngineList(CNode& node, TransferList which);
CCtrlMsgSockList& EngineList(CNode& node, NodeList which);
