/*
 * Runs the engine's side of a node. The constructor makes two timers. Start sends the settings to
 * the lists, makes this hub the notify target of the listener, judges and control lists, and
 * starts the timers. The destructor undoes this in reverse. Accepted connections go to judges, and
 * OnListenJudge hands each judge's first text to a control, data or companion connection. Size
 * answers are posted through m_context and then start list exchanges both ways. Up requests build
 * an upload to the asking peer.
 */
#include "manage/CEngineHub.h"

#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "net/CReceiveUpFileSock.h"
#include "net/CReceiveUpNodeSock.h"
#include "net/CSendDownNodeSock.h"
#include "net/CSendUpNodeSock.h"
#include "platform/WallClock.h"
#include "protocol/CProtocolBase.h"
#include "protocol/MessageNames.h"

// The timers exist but stay idle until Start. Their lambdas capture this, so they must stop before
// the hub goes away.
CEngineHub::CEngineHub(CNode& node)
    : m_node(node), m_timer1(node.Timers().MakeTimer([this] { Tick1s(); })),
      m_timer2(node.Timers().MakeTimer([this] { Tick30s(); })) {}

CEngineHub::~CEngineHub() {
    // The timers are dropped first so no tick runs during teardown. The starters and notify
    // targets are then cleared, so the node's listener and lists keep no pointer to this hub.
    m_timer1.reset();
    m_timer2.reset();
    for (CBaseSockOpeList* list : TransferLists())
        list->SetStarter(nullptr);
    m_node.theListenSock.SetNotify(nullptr);
    m_node.theJudgeList.SetNotifyTarget(nullptr);
    m_node.theJudgeList.onAcceptPaused = nullptr;
    m_node.theCtrlDownList.SetNotifyTarget(nullptr);
    m_node.theCtrlUpList.SetNotifyTarget(nullptr);
}

void CEngineHub::Start() {
    // Settings come first so line limits and caps are in place before any connection is accepted
    // or any transfer is started.
    ApplySettings();
    m_node.theListenSock.SetNotify(this);
    m_node.theJudgeList.SetNotifyTarget(this);
    // The wrapper reads onAcceptPaused each time it fires, so a host may set the callback after
    // Start.
    m_node.theJudgeList.onAcceptPaused = [this](bool paused) {
        if (onAcceptPaused)
            onAcceptPaused(paused);
    };
    m_node.theCtrlDownList.SetNotifyTarget(this);
    m_node.theCtrlUpList.SetNotifyTarget(this);
    // Queued transfers start from the event loop as soon as a list asks,
    // not at the next tick; a pass posted here dies with the hub.
    for (CBaseSockOpeList* list : TransferLists()) {
        // The pass is posted with m_context as its context. A post still pending when the hub is
        // destroyed is dropped by Qt rather than run.
        list->SetStarter([this, list] {
            QMetaObject::invokeMethod(
                &m_context, [list] { list->StartWaiting(); }, Qt::QueuedConnection);
        });
        // Each list is asked once right away, through the starter set just above.
        list->RequestStart();
    }
    m_timer1->Start(kTick1Ms, true);
    m_timer2->Start(kTick2Ms, true);
}

void CEngineHub::ApplySettings() {
    CIniFileData& ini = m_node.theIniFileData;
    m_node.theFileReceiveList.SetLineLimit(ini.Client().GetLineNum());
    m_node.theFileSendList.SetLineLimit(ini.Server().GetLineNum());
    // The caps on the whole node hold at once, for running transfers too.
    FollowCapSchedule(true);
    m_node.theFileReceiveList.AnnounceClientSpeed();
}

void CEngineHub::FollowCapSchedule(bool always) {
    // The wall time is read anew each time, so a clock or time zone change
    // counts at the next pass; nothing waits for a fixed moment.
    const CIniCapData& caps = m_node.theIniFileData.Caps();
    const platform::WallTime now = platform::LocalWallTime();
    const CapPair pair = caps.GetSchedule().PairAt(now.weekday, now.minute);
    // On the per-second pass, caps go out only when the pair changes. Example: if the alternative
    // window opens on the hour, the first tick after it sees Alternative instead of Usual and sets
    // both caps once.
    if (pair == m_capPair && !always)
        return;
    m_capPair = pair;
    m_node.theFileReceiveList.SetCap(caps.DownloadCapOf(pair));
    m_node.theFileSendList.SetCap(caps.UploadCapOf(pair));
}

// Start and the destructor both walk this set, so each list that gets a starter also has it
// cleared.
std::array<CBaseSockOpeList*, 4> CEngineHub::TransferLists() const {
    return {&m_node.theFileReceiveList, &m_node.theFileSendList, &m_node.theListReceiveList,
            &m_node.theListSendList};
}

// If a host is in both lists, the registered-node list wins.
CCtrlMsgSockList* CEngineHub::FindControlList(const std::string& host) const {
    if (m_node.theCtrlDownList.FindByHost(host))
        return &m_node.theCtrlDownList;
    if (m_node.theCtrlUpList.FindByHost(host))
        return &m_node.theCtrlUpList;
    return nullptr;
}

void CEngineHub::Tick1s() {
    m_node.theJudgeList.CloseStale();
    m_node.theFileReceiveList.FallBackToUpRequests();
    m_node.theFileReceiveList.Schedule();
    m_node.theFileSendList.Schedule();
    // The schedule is followed before ShareCap, so sharing works on the caps of the pair now in
    // force.
    FollowCapSchedule(false);
    // Lines that ended give their share of a cap back; list transfers are
    // never held behind file transfers (no cap on their lists).
    m_node.theFileReceiveList.ShareCap();
    m_node.theFileSendList.ShareCap();
    m_node.theListReceiveList.Schedule();
    m_node.theListSendList.Schedule();
    // This runs last so observers see the state after the whole pass.
    if (onTicked)
        onTicked();
}

void CEngineHub::Tick30s() {
    m_node.theJudgeList.CloseStale();
    m_node.theCtrlDownList.KeepAlive();
    m_node.theCtrlUpList.KeepAlive();
}

void CEngineHub::OnListenAccept(CListenSock& listener) {
    m_node.theJudgeList.AcceptFrom(listener);
}

bool CEngineHub::OnListenJudge(CListenJudge& judge, const std::string& text) {
    // A control size question turns the connection into a control connection held in
    // theCtrlUpList.
    CProtocolCtrlInit question(kMsgCtrlSizeQue);
    if (question.Parse(text)) {
        auto* ctrl = new CCtrlMsgSock(m_node);
        // Pending texts are taken before the judge gives up its handle. The opening text is then
        // fed first and the rest after it, keeping arrival order. Both adopt helpers follow the
        // same order.
        auto rest = judge.TakePendingMessages();
        ctrl->AttachAccepted(judge.Detach());
        ctrl->SetPeerNickname(question.GetValue());
        m_node.theCtrlUpList.Add(ctrl);
        ctrl->OnMessage(text);
        ctrl->HandleMessages(std::move(rest));
        return true;
    }
    // Each protocol's connections join one list: its data connection as a new
    // object of the protocol's class, by the data rule; its companion as a
    // CFileCtrlComSock. Every data opening is tried before any companion's.
    struct Protocol {
        const char* name;
        CBaseSockOpeList& list;
        std::function<CBaseSock*()> makeData;
    } protocols[] = {
        {kPrtFileDown, m_node.theFileSendList, [this] { return new CSendDownFileSock(m_node); }},
        {kPrtFileUp, m_node.theFileReceiveList, [this] { return new CReceiveUpFileSock(m_node); }},
        {kPrtListDown, m_node.theListSendList, [this] { return new CSendDownNodeSock(m_node); }},
        {kPrtListUp, m_node.theListReceiveList, [this] { return new CReceiveUpNodeSock(m_node); }},
    };
    // Example: a text that parses as kPrtFileUp plus kSufFile becomes a CReceiveUpFileSock in
    // theFileReceiveList.
    for (const Protocol& row : protocols) {
        CProtocolBase opening(std::string(row.name) + kSufFile);
        if (opening.Parse(text)) {
            AdoptData(row.makeData(), judge, opening, row.list, text);
            return true;
        }
    }
    // Companion openings are only tried once no data opening has matched.
    for (const Protocol& row : protocols) {
        CProtocolBase opening(std::string(row.name) + kSufCtrl);
        if (opening.Parse(text)) {
            AdoptCompanion(new CFileCtrlComSock(m_node, row.name), judge, opening, row.list, text);
            return true;
        }
    }
    // No known opening matched. The judge has not been detached, so it still holds its handle.
    return false;
}

void CEngineHub::AdoptCompanion(CFileCtrlComSock* ctrl, CListenJudge& judge,
                                const CProtocolBase& opening, CBaseSockOpeList& list,
                                const std::string& text) {
    auto rest = judge.TakePendingMessages();
    ctrl->AttachAccepted(judge.Detach());
    // The operation number and nickname come from the opening, so the list can pair this companion
    // with its data connection.
    ctrl->SetOperationNumber(opening.GetNumber());
    ctrl->SetPeerNickname(opening.GetValue());
    list.AttachCtrlSock(ctrl);
    ctrl->OnMessage(text);
    ctrl->HandleMessages(std::move(rest));
}

void CEngineHub::AdoptData(CBaseSock* sock, CListenJudge& judge, const CProtocolBase& opening,
                           CBaseSockOpeList& list, const std::string& text) {
    auto rest = judge.TakePendingMessages();
    sock->AdoptAccepted(judge.Detach(), opening.GetNumber(), opening.GetValue());
    list.AttachDataSock(sock);
    // After AttachDataSock, a missing control socket means no operation in the list claimed this
    // connection.
    if (!sock->GetCtrlSock()) {
        // Nothing waits for it: its replies would have nowhere to go.
        sock->Close();
        sock->SetState(kStateDead);
        return;
    }
    sock->OnMessage(text);
    sock->HandleMessages(std::move(rest));
}

void CEngineHub::OnSockConnect(CCtrlMsgSock& ctrl, std::uint32_t listSize) {
    // Only a raw pointer and the size are captured. IsHeld checks again at run time, because the
    // connection may have left both lists between the post and the run.
    CCtrlMsgSock* target = &ctrl;
    QMetaObject::invokeMethod(
        &m_context,
        [this, target, listSize] {
            if (IsHeld(target))
                HandleSizeAnswer(*target, static_cast<std::int32_t>(listSize));
        },
        Qt::QueuedConnection);
}

bool CEngineHub::IsHeld(const CCtrlMsgSock* ctrl) const {
    return m_node.theCtrlDownList.Contains(ctrl) || m_node.theCtrlUpList.Contains(ctrl);
}

void CEngineHub::HandleSizeAnswer(CCtrlMsgSock& ctrl, std::int32_t listSize) {
    const CConnectIPData peer = ctrl.GetPeer();
    // A peer with port zero cannot be reached back, so no lists are exchanged. onSizeAnswer still
    // fires.
    if (!peer.IsPortZero()) {
        // Fetch the peer's list.
        auto* receiver = new CReceiveDownNodeSock(m_node);
        // The fetch speaks the list-down protocol with an empty request. The announced size is
        // preset on its item.
        auto* fetch = new CBaseSockOpe(new CFileCtrlComSock(m_node, kPrtListDown), receiver);
        fetch->SetPeerBoth(peer);
        receiver->SetRequest({}, {});
        receiver->GetItemInfo().SetSize(listSize);
        // Each operation joins its list before its control connection is told to connect.
        m_node.theListReceiveList.Add(fetch);
        fetch->GetCtrlSock()->Connect();

        // Push this node's list to the peer.
        auto* sender = new CSendUpNodeSock(m_node);
        auto* push = new CBaseSockOpe(new CFileCtrlComSock(m_node, kPrtListUp), sender);
        push->SetPeerBoth(peer);
        // The push sends this node's shared-list file.
        sender->OpenSource(m_node.theSharedFileList.ListFilePath());
        m_node.theListSendList.Add(push);
        push->GetCtrlSock()->Connect();
    }
    if (onSizeAnswer)
        onSizeAnswer(ctrl, listSize);
}

void CEngineHub::OnUpFileRequest(CCtrlMsgSock& ctrl, const std::string& text) {
    CProtocolBaseFileName request(kMsgCtrlReqUp);
    // A request that does not parse is dropped without an answer.
    if (!request.Parse(text))
        return;
    if (!m_node.theFileSendList.GetFolderList().IsInSharedFolder(request.GetFileName()))
        return; // nothing is built for a file outside the shares
    auto* sender = new CSendUpFileSock(m_node);
    auto* ope = new CBaseSockOpe(new CFileCtrlComSock(m_node, kPrtFileUp), sender);
    ope->SetPeerBoth(ctrl.GetPeer());
    // The peer's operation number is reused, so the asking node can match the upload to its
    // request.
    ope->GetCtrlSock()->SetOperationNumber(request.GetNumber());
    sender->OpenSource(request.GetFileName());
    m_node.theFileSendList.Add(ope);
    ope->GetCtrlSock()->Connect();
}

void CEngineHub::ListLoaded(CReceiveDownNodeSock& receiver) {
    // Does nothing but forward to the host's callback, when one is set.
    if (onListLoaded)
        onListLoaded(receiver);
}
