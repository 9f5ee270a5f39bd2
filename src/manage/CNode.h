#pragma once
// One node: the engine objects of a running copy of the program, owned as
// members in their order of birth, so they are built in that order and
// destroyed in the reverse order (the settings first, which saves them; the
// application object last, which removes the list folder). Nothing of a node
// lives in process-wide state, so one process can run several nodes.
#include "manage/CEngineHub.h"
#include "manage/CListenSockList.h"
#include "manage/CReceiveFileSockList.h"
#include "manage/CSendSockList.h"
#include "manage/CTovrelApp.h"
#include "net/CCtrlMsgSockList.h"
#include "net/CListenSock.h"
#include "net/CNodeContext.h"
#include "platform/HostResolver.h"
#include "platform/Timer.h"
#include "reach/CPortMapper.h"
#include "store/CCSVServerFileList.h"
#include "store/CIniFileData.h"

#include <memory>
#include <set>
#include <string>

// What a node takes from the platform: its timers, its name lookups and
// where it looks for the home gateway. A running program uses Qt's timers,
// the system's lookups and the gateway of the local network (or the one
// TOVREL_GATEWAY names); tests give manual ones, which follow
// platform::ManualClock and a table of names, and no gateway unless a test
// names its own.
struct CNodeServices {
    std::unique_ptr<platform::TimerFactory> timers;
    std::unique_ptr<platform::HostResolver> resolver;
    reach::GatewayPlace gateway = reach::GatewayPlace::Parse("none");

    static CNodeServices Production();
};

class CNode : public CNodeContext {
public:
    // `programFolder`: the node's data folder, absolute, ending with "/".
    explicit CNode(const std::string& programFolder,
                   CNodeServices services = CNodeServices::Production());
    // The hub goes first, then the engine objects in reverse order.
    ~CNode() override;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    const std::string& ProgramFolder() const override { return m_programFolder; }
    // The hub that receives this node's notifications and runs its timers.
    CEngineHub& Hub() { return *m_hub; }
    platform::TimerFactory& Timers() override { return *m_services.timers; }
    platform::HostResolver& Resolver() override { return *m_services.resolver; }
    // The number of the next transfer operation this node opens: a counter
    // from 0, one per node.
    int NextOperationNumber() override { return m_operationNumber++; }

    // What this node puts into the messages it builds.
    std::string GetNickName() override;
    int GetClientLineSpeed() override;
    int GetFilePort() override;
    std::int64_t GetListFileSize() override;

    // What its connections ask of this node.
    const CIniFileData& Settings() const override { return theIniFileData; }
    bool IsInSharedFolder(const std::string& path) const override;
    std::string GetListFilePath() const override;
    void ListLoaded(CReceiveDownNodeSock& receiver) override;
    std::string ClaimListCachePath(const std::string& base) override;
    void ReleaseListCachePath(const std::string& path) override;

    // Has the gateway forward the port the node listens on, or nothing when
    // it does not listen or is a port-0 node; called when either changes.
    void UpdatePortMapping();

private:
    const std::string m_programFolder;
    int m_operationNumber = 0;
    // The cache paths of the lists being fetched now (engine thread only);
    // outlives the receive lists below.
    std::set<std::string> m_listCachePaths;
    CNodeServices m_services; // outlives every timer and connection below

public:
    CTovrelApp theApp;
    CCSVServerFileList theSharedFileList;
    CCtrlMsgSockList theCtrlDownList;
    CCtrlMsgSockList theCtrlUpList;
    CListenSock theListenSock;
    CListenSockList theJudgeList;
    CSendSockList theListSendList;
    CSendSockList theFileSendList;
    CReceiveFileSockList theListReceiveList;
    CReceiveFileSockList theFileReceiveList;
    CIniFileData theIniFileData;
    // Keeps the listening port forwarded by the home gateway.
    reach::CPortMapper thePortMapper;

private:
    std::unique_ptr<CEngineHub> m_hub;
};
