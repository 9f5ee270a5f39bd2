#pragma once
// The hub of a node: the one object that receives the engine's four
// notifications and turns them into new connections and transfers, and that
// drives the engine's timers. It outlives every page; the desktop pages and
// the headless node both work through it.
//
//   accepted connection  -> a judge in theJudgeList
//   a judge's first text -> the object that speaks its protocol (judge table)
//   a size answer        -> lists exchanged both ways (handled later, posted)
//   an up request        -> an upload pushed to the asking node
//
// Timers, from the node's timer factory: Tick1s every second (schedulers,
// silent judges), Tick30s every 30 seconds (keep-alive of the control
// connections, silent judges). Tests run them by moving the manual clock.
// Between ticks, a transfer list that may start a queued transfer (one was
// queued, or a line freed) has its start pass run from the event loop.
#include "net/CEngineNotify.h"
#include "store/CapSchedule.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CNode;
class CBaseSock;
class CBaseSockOpeList;
class CCtrlMsgSockList;
class CFileCtrlComSock;
class CProtocolBase;
class CReceiveDownNodeSock;
namespace platform {
class Timer;
}

class CEngineHub : public CEngineNotify {
public:
    static constexpr int kTick1Ms = 1000;
    static constexpr int kTick2Ms = 30000;

    explicit CEngineHub(CNode& node);
    ~CEngineHub() override;
    CEngineHub(const CEngineHub&) = delete;
    CEngineHub& operator=(const CEngineHub&) = delete;

    // The engine start: settings to the lists, this hub as the target of the
    // listening socket, the judges and the control connections, and the two
    // timers.
    void Start();
    // The line limits from the settings, and the caps of the pair that holds
    // now; running downloads announce the client-side bandwidth to their
    // uploaders.
    void ApplySettings();
    // The pair of caps that holds now: the alternative one inside the
    // schedule's window of the local wall time, read at the start, at each
    // change of the settings and on every once-a-second pass.
    CapPair CapsInForce() const { return m_capPair; }
    // The list (registered nodes first) that holds an open control connection
    // to `host`, or null.
    CCtrlMsgSockList* FindControlList(const std::string& host) const;

    // A fetched or pushed list has been loaded into its receiving connection.
    void ListLoaded(CReceiveDownNodeSock& receiver);

    // Hosts that show what happens (the headless node) listen here.
    std::function<void(CCtrlMsgSock&, std::int32_t listSize)> onSizeAnswer;
    std::function<void(CReceiveDownNodeSock&)> onListLoaded;
    // No descriptor was left for a waiting connection, so accepting pauses
    // (true, once per spell); a connection was accepted again (false).
    std::function<void(bool paused)> onAcceptPaused;
    // The once-a-second pass has run: rates, states and the lists' rows have
    // moved on, and what the front ends show may have changed with them.
    std::function<void()> onTicked;

    void OnListenAccept(CListenSock& listener) override;
    bool OnListenJudge(CListenJudge& judge, const std::string& text) override;
    void OnSockConnect(CCtrlMsgSock& ctrl, std::uint32_t listSize) override;
    void OnUpFileRequest(CCtrlMsgSock& ctrl, const std::string& text) override;

private:
    void Tick1s();
    void Tick30s();
    // A companion connection takes the judge's handle and joins `list`.
    void AdoptCompanion(CFileCtrlComSock* ctrl, CListenJudge& judge, const CProtocolBase& opening,
                        CBaseSockOpeList& list, const std::string& text);
    // A data connection takes the judge's handle and joins `list`; one that
    // finds no operation is closed without further effect.
    void AdoptData(CBaseSock* sock, CListenJudge& judge, const CProtocolBase& opening,
                   CBaseSockOpeList& list, const std::string& text);
    void HandleSizeAnswer(CCtrlMsgSock& ctrl, std::int32_t listSize);
    bool IsHeld(const CCtrlMsgSock* ctrl) const;
    std::array<CBaseSockOpeList*, 4> TransferLists() const;
    // The pair of the wall time now; its caps go to the two file lists when
    // it changed, or `always`.
    void FollowCapSchedule(bool always);

    CNode& m_node;
    QObject m_context; // posted notifications die with the hub
    std::unique_ptr<platform::Timer> m_timer1;
    std::unique_ptr<platform::Timer> m_timer2;
    CapPair m_capPair = CapPair::Usual;
};
