// A received message text on each kind of connection: a judge (the first
// message of an accepted connection), a control connection between nodes,
// and both ends of a transfer (the control connection of a sending and of a
// receiving operation). The connections have no socket, so nothing leaves the
// process; what is exercised is the reading and the reaction to every text.
#include "FuzzSupport.h"
#include "manage/CNode.h"
#include "net/CBaseSockOpe.h"
#include "net/CListenJudge.h"
#include "net/CReceiveDownFileSock.h"
#include "net/CReceiveUpNodeSock.h"
#include "net/CSendDownFileSock.h"
#include "net/CSendUpFileSock.h"
#include "protocol/MessageNames.h"

#include <memory>

namespace {

CNode& Node() {
    static CNode* node = [] {
        fuzz::App();
        // Manual timers and lookups: nothing runs unless the clock moves.
        auto* n = new CNode(fuzz::Folder(), {std::make_unique<platform::ManualTimers>(),
                                             std::make_unique<platform::ManualResolver>()});
        n->Hub().Start();
        return n;
    }();
    return *node;
}

void OnEveryConnection(const std::string& text) {
    CNode& node = Node();
    {
        CListenJudge judge(node);
        node.Hub().OnListenJudge(judge, text);
    }
    {
        CCtrlMsgSock ctrl(node);
        ctrl.OnMessage(text);
    }
    const std::pair<const char*, int> transfers[] = {
        {kPrtFileDown, 0}, {kPrtFileUp, 1}, {kPrtFileDown, 2}, {kPrtListUp, 3}};
    for (auto [protocol, kind] : transfers) {
        CBaseSock* data = nullptr;
        switch (kind) {
        case 0:
            data = new CSendDownFileSock(node);
            break;
        case 1:
            data = new CSendUpFileSock(node);
            break;
        case 2:
            data = new CReceiveDownFileSock(node);
            break;
        default:
            data = new CReceiveUpNodeSock(node);
            break;
        }
        CBaseSockOpe ope(new CFileCtrlComSock(node, protocol), data);
        ope.GetCtrlSock()->OnMessage(text);
        data->Tick();
    }
    node.theFileSendList.RemoveAll();
    node.theFileReceiveList.RemoveAll();
    node.theListReceiveList.RemoveAll();
    node.theListSendList.RemoveAll();
    node.theCtrlUpList.RemoveAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A message connection reads at most 1024 bytes, up to the first zero.
    std::string read(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 1024));
    read = read.substr(0, read.find('\0'));
    for (const std::string& text : SplitMessages(read))
        OnEveryConnection(text);
    return 0;
}
