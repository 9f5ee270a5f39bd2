#include "app/CNodeActions.h"

#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "net/CReceiveUpFileSock.h"
#include "platform/CThreadBase.h"
#include "platform/CodePage.h"
#include "platform/EngineMailbox.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageFields.h"
#include "store/CCSVWriteHandle.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "store/TextUtil.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Format3(const char* label, int count, int rate, int cap) {
    char text[96];
    if (cap > 0)
        std::snprintf(text, sizeof text, "%s: %3d / %3dK (cap %dK)", label, count, rate,
                      cap / 1000);
    else
        std::snprintf(text, sizeof text, "%s: %3d / %3dK", label, count, rate);
    return text;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first field of every row ("" for a row without one), as a rebuild
// counts them.
std::vector<std::string> FolderTexts(const CCSVServerFolderList& folders) {
    std::vector<std::string> texts;
    for (const CStringArrayData& row : folders)
        texts.push_back(row.empty() ? std::string() : row[0]);
    return texts;
}

std::function<void()>& ShareScanGate() {
    static std::function<void()> gate;
    return gate;
}

} // namespace

void CNodeActions::SetShareScanGate(std::function<void()> gate) {
    ShareScanGate() = std::move(gate);
}

// The worker thread of a background rebuild of the shared list. It touches
// only its job; the result is handed to the engine thread by the mailbox.
class CNodeActions::ShareWorker : public CThreadBase {
public:
    explicit ShareWorker(CNodeActions& owner) : m_owner(owner) {}
    // A scan still running when the program closes is cut short.
    ~ShareWorker() override {
        if (m_job)
            m_job->cancelled = true;
        EndThread();
    }

    bool Begin(std::unique_ptr<CCSVServerFileList::RebuildJob> job) {
        EndThread();
        m_job = std::move(job);
        m_gate = ShareScanGate();
        m_running = true;
        if (!StartThread(0)) {
            // No thread to be had: the scan runs here instead.
            CCSVServerFileList::RunRebuild(*m_job);
            m_mailbox.Post([this] { m_owner.ShareWorkerDone(); });
        }
        return true;
    }
    bool Running() const { return m_running; }
    // The finished job, once its result has reached the engine thread.
    std::unique_ptr<CCSVServerFileList::RebuildJob> Take() {
        EndThread();
        m_running = false;
        return std::move(m_job);
    }

protected:
    void Run(int) override {
        if (m_gate)
            m_gate();
        CCSVServerFileList::RunRebuild(*m_job);
        m_mailbox.Post([this] { m_owner.ShareWorkerDone(); });
    }

private:
    CNodeActions& m_owner;
    std::unique_ptr<CCSVServerFileList::RebuildJob> m_job;
    std::function<void()> m_gate; // copied on this thread, run on the worker
    bool m_running = false;
    platform::EngineMailbox m_mailbox;
};

CNodeActions::CNodeActions(CNode& node) : m_node(node) {}

CNodeActions::~CNodeActions() = default;

ActionOutcome CNodeActions::Start(bool listen) {
    m_node.Hub().Start();
    ResetStaleProgress(CacheFolder(m_node.ProgramFolder()));
    m_node.theCtrlDownList.LoadHostList();
    ActionOutcome outcome;
    if (listen || m_node.theIniFileData.Server().GetAutoListen() != 0)
        outcome = SetListening(true);
    if (!IsRebuildingShare())
        RebuildShare();
    LoadKeywords();
    return outcome;
}

void CNodeActions::LoadKeywords() {
    m_keywords.clear();
    CCSVHandle keywords;
    if (keywords.Read(m_node.ProgramFolder() + "KeyWord.txt", CCSVHandle::kNoLimit)) {
        for (const CStringArrayData& row : keywords) {
            if (!row.empty())
                m_keywords.push_back(row[0]);
        }
    }
}

void CNodeActions::ReplaceKeywords(std::vector<std::string> keywords) {
    m_keywords = std::move(keywords);
    SaveKeywords();
}

void CNodeActions::Stop() {
    SaveNodes();
    m_node.theIniFileData.Server().SetAutoListen(m_listening ? 1 : 0);
    SaveKeywords();
}

void CNodeActions::SaveNodes() {
    m_node.theCtrlDownList.SaveHostList();
}

void CNodeActions::SaveKeywords() {
    CCSVWriteHandle keywords;
    for (const std::string& keyword : m_keywords)
        keywords.push_back(CStringArrayData{keyword});
    keywords.WriteFile(m_node.ProgramFolder() + "KeyWord.txt");
}

ActionOutcome CNodeActions::AddNode(const std::string& host, int port,
                                    const std::string& nickname) {
    if (port == 0)
        return OutcomeCode::NodePortZero;
    m_node.theCtrlDownList.AddNode(host, port, nickname);
    SaveNodes();
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::DeleteNode(std::size_t index) {
    CCtrlMsgSockList& list = m_node.theCtrlDownList;
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    list.GetAt(index)->Disconnect();
    list.GetAt(index)->SetState(kStateDead);
    SaveNodes();
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::EditNode(std::size_t index, const CConnectIPData& peer) {
    if (index >= m_node.theCtrlDownList.GetSize())
        return OutcomeCode::NoSuchEntry;
    m_node.theCtrlDownList.GetAt(index)->SetPeer(peer);
    SaveNodes();
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::RequestLists(CCtrlMsgSockList& list, std::size_t index) {
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    list.GetAt(index)->Refresh();
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::SetListening(bool on) {
    if (!on) {
        m_node.theListenSock.Close();
        m_listening = false;
        return OutcomeCode::Done;
    }
    const int port = m_node.theIniFileData.Server().GetFilePort();
    m_listening = m_node.theListenSock.Listen(port);
    if (m_listening)
        return OutcomeCode::Done;
    return {OutcomeCode::ListenFailed, std::to_string(port), m_node.theListenSock.SetupError()};
}

ActionOutcome CNodeActions::RegisterConnected(std::size_t index) {
    if (index >= m_node.theCtrlUpList.GetSize())
        return OutcomeCode::NoSuchEntry;
    const CConnectIPData peer = m_node.theCtrlUpList.GetAt(index)->GetPeer();
    if (peer.IsPortZero())
        return {OutcomeCode::ConnectedPortZero, peer.GetHost()};
    auto* conn = new CCtrlMsgSock(m_node);
    conn->SetPeer(peer);
    m_node.theCtrlDownList.Add(conn);
    SaveNodes();
    return OutcomeCode::Done;
}

void CNodeActions::ClearClosedConnections() {
    for (CCtrlMsgSock* conn : m_node.theCtrlUpList) {
        if (!conn->IsOpen())
            conn->SetState(kStateDead);
    }
}

ActionOutcome CNodeActions::Disconnect(CBaseSockOpeList& list, std::size_t index) {
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    if (CBaseSock* data = list.GetAt(index)->GetDataSock())
        data->SetError(kErrUserDisconnect, true);
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::ConnectDownload(std::size_t index) {
    CReceiveFileSockList& list = m_node.theFileReceiveList;
    if (index >= list.GetSize())
        return OutcomeCode::NoSuchEntry;
    CBaseSockOpe* ope = list.GetAt(index);
    CBaseSock* data = ope->GetDataSock();
    if (!data || !data->IsFileReceiver())
        return OutcomeCode::NoSuchEntry;
    data->SetState(kStateRegistered);
    list.ConnectEntry(ope);
    return OutcomeCode::Done;
}

CBaseSockOpe* CNodeActions::DownloadRequest(std::size_t index, std::size_t fields,
                                            CItemSockInfo& item) const {
    CReceiveFileSockList& list = m_node.theFileReceiveList;
    if (index >= list.GetSize())
        return nullptr;
    CBaseSockOpe* ope = list.GetAt(index);
    CBaseSock* data = ope->GetDataSock();
    if (!data || !data->IsFileReceiver())
        return nullptr;
    item = data->GetItemInfo();
    return item.GetRow().size() < fields ? nullptr : ope;
}

ActionOutcome CNodeActions::RebuildDown(std::size_t index) {
    CItemSockInfo item;
    CBaseSockOpe* ope = DownloadRequest(index, 5, item);
    if (!ope)
        return OutcomeCode::NoSuchEntry;
    const CStringArrayData row = item.GetRow();
    if (ReadNumber32(row[4]) == 0)
        return OutcomeCode::PeerPortZero;
    m_node.theFileReceiveList.StartDownload(row, item.GetPath(), ope);
    return OutcomeCode::Queued;
}

ActionOutcome CNodeActions::RebuildUp(std::size_t index) {
    CItemSockInfo item;
    CBaseSockOpe* ope = DownloadRequest(index, 7, item);
    if (!ope)
        return OutcomeCode::NoSuchEntry;
    const CStringArrayData row = item.GetRow();
    CCtrlMsgSockList* ctrlList = m_node.Hub().FindControlList(row[6]);
    if (!ctrlList)
        return OutcomeCode::NoControlConnection;
    auto* receiver = new CReceiveUpFileSock(m_node);
    receiver->SetOperationNumber(m_node.NextOperationNumber());
    receiver->SetCtrlList(ctrlList);
    receiver->SetRequest(row, item.GetPath());
    ope->SetDataSock(receiver);
    ope->SetCtrlSock(nullptr);
    m_node.theFileReceiveList.Add(ope);
    receiver->SetState(kStateRegistered);
    return OutcomeCode::Queued;
}

ActionOutcome CNodeActions::StartUpload(std::size_t index) {
    if (index >= m_node.theFileSendList.GetSize())
        return OutcomeCode::NoSuchEntry;
    m_node.theFileSendList.StartSend(m_node.theFileSendList.GetAt(index));
    return OutcomeCode::Done;
}

void CNodeActions::ClearDone(CBaseSockOpeList& list) {
    for (CBaseSockOpe* ope : list) {
        CBaseSock* data = ope->GetDataSock();
        if (data && (data->GetState() == kStateComplete || data->GetState() == kStateIncomplete))
            data->SetState(kStateDead);
    }
    list.RemoveLetGo();
}

void CNodeActions::ClearDoneLists(const std::vector<std::size_t>& selected) {
    CReceiveFileSockList& list = m_node.theListReceiveList;
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        CBaseSock* data = list.GetAt(i)->GetDataSock();
        bool chosen = std::find(selected.begin(), selected.end(), i) != selected.end();
        if (data && (chosen || data->GetState() == kStateIncomplete))
            data->SetState(kStateDead);
    }
    list.RemoveLetGo();
}

ActionOutcome CNodeActions::AddKeyword(const std::string& keyword) {
    m_keywords.push_back(keyword);
    SaveKeywords();
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::RemoveKeyword(std::size_t index) {
    if (index >= m_keywords.size())
        return OutcomeCode::NoSuchEntry;
    m_keywords.erase(m_keywords.begin() + static_cast<std::ptrdiff_t>(index));
    SaveKeywords();
    return OutcomeCode::Done;
}

std::string CNodeActions::PrepareKeyword(const std::string& typed) {
    const std::string lower = platform::LowerAscii(typed);
    const std::string wide = platform::Cp932("　");
    std::string text; // every full-width blank made a plain one
    std::size_t from = 0;
    for (std::size_t at = platform::FindText(lower, wide, from); at != std::string::npos;
         at = platform::FindText(lower, wide, from)) {
        text.append(lower, from, at - from);
        text += ' ';
        from = at + wide.size();
    }
    text.append(lower, from, std::string::npos);
    std::size_t begin = 0;
    while (begin < text.size() && IsWhite(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && IsWhite(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<CNodeActions::SearchHit> CNodeActions::ShowMatches(const std::string& keyword) const {
    std::vector<SearchHit> rows;
    if (keyword.empty())
        return rows;
    const bool byHost = keyword.rfind("$$$", 0) == 0;
    const std::string host = byHost ? keyword.substr(3) : std::string();
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    SplitKeywords(keyword, include, exclude);
    std::vector<CReceiveDownNodeSock*> searched;
    std::size_t most = 0; // room for every row, so the results never move
    for (CBaseSockOpe* ope : m_node.theListReceiveList) {
        auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
        if (!receiver || receiver->GetState() == kStateDead || !receiver->IsListLoaded())
            continue;
        if (byHost && receiver->GetPeer().GetHost() != host)
            continue;
        searched.push_back(receiver);
        most += receiver->GetNodeList().size();
    }
    rows.reserve(most);
    for (CReceiveDownNodeSock* receiver : searched) {
        const std::shared_ptr<const CCSVServerFileList::Received>& list = receiver->GetReceived();
        for (std::size_t i = 0; i < list->rows.size(); ++i) {
            const CStringArrayData& row = list->rows[i];
            if (!byHost) {
                const std::string_view name = list->LowerName(i);
                auto contains = [name](const std::string& word) {
                    return platform::FindText(name, word) != std::string::npos;
                };
                if (!std::all_of(include.begin(), include.end(), contains) ||
                    std::any_of(exclude.begin(), exclude.end(), contains))
                    continue;
            }
            rows.emplace_back(list, &row); // shares the list, copies nothing
        }
    }
    if (rows.size() < most / 2)
        rows.shrink_to_fit();
    return rows;
}

std::string CNodeActions::BrowseKeyword(std::size_t index) const {
    if (index >= m_node.theListReceiveList.GetSize())
        return {};
    CBaseSock* data = m_node.theListReceiveList.GetAt(index)->GetDataSock();
    return data ? "$$$" + data->GetPeer().GetHost() : std::string();
}

ActionOutcome CNodeActions::PrepareLocalName(const CStringArrayData& row, CacheChoice choice,
                                             std::string& cachePath) const {
    auto path = CachePathForRow(m_node.ProgramFolder(), row);
    if (!path)
        return OutcomeCode::BadFileName;
    cachePath = *path;
    if (IsResumable(cachePath)) {
        if (choice == CacheChoice::Ask)
            return {OutcomeCode::ResumeChoiceNeeded, GetPathFileName(StripIncomplete(cachePath))};
        if (choice == CacheChoice::New)
            cachePath = MakeUniqueName(cachePath);
    }
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::CheckDirect(const CStringArrayData& row) const {
    if (row.size() < 7)
        return OutcomeCode::NoSuchEntry;
    if (ReadNumber32(row[4]) == 0)
        return OutcomeCode::PeerPortZero;
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::CheckUpRequest(const CStringArrayData& row) const {
    if (row.size() < 7)
        return OutcomeCode::NoSuchEntry;
    if (!m_node.Hub().FindControlList(row[6]))
        return OutcomeCode::NoControlConnection;
    return OutcomeCode::Done;
}

ActionOutcome CNodeActions::DownloadDirect(const CStringArrayData& row, CacheChoice choice) {
    // Refusals come before the question about an unfinished file.
    if (ActionOutcome check = CheckDirect(row); !check.Succeeded())
        return check;
    std::string cachePath;
    ActionOutcome named = PrepareLocalName(row, choice, cachePath);
    return named.Succeeded() ? DownloadDirectInto(row, cachePath) : named;
}

ActionOutcome CNodeActions::DownloadDirectInto(const CStringArrayData& row,
                                               const std::string& cachePath) {
    if (ActionOutcome check = CheckDirect(row); !check.Succeeded())
        return check;
    m_node.theFileReceiveList.StartDownload(row, cachePath);
    return OutcomeCode::Queued;
}

ActionOutcome CNodeActions::DownloadUpRequest(const CStringArrayData& row, CacheChoice choice) {
    // Refusals come before the question about an unfinished file.
    if (ActionOutcome check = CheckUpRequest(row); !check.Succeeded())
        return check;
    std::string cachePath;
    ActionOutcome named = PrepareLocalName(row, choice, cachePath);
    return named.Succeeded() ? DownloadUpRequestInto(row, cachePath) : named;
}

ActionOutcome CNodeActions::DownloadUpRequestInto(const CStringArrayData& row,
                                                  const std::string& cachePath) {
    if (row.size() < 7)
        return OutcomeCode::NoSuchEntry;
    CCtrlMsgSockList* list = m_node.Hub().FindControlList(row[6]);
    if (!list)
        return OutcomeCode::NoControlConnection;
    return StartUpRequest(row, list, cachePath);
}

ActionOutcome CNodeActions::StartUpRequest(const CStringArrayData& row, CCtrlMsgSockList* list,
                                           const std::string& cachePath) {
    auto* receiver = new CReceiveUpFileSock(m_node);
    receiver->SetOperationNumber(m_node.NextOperationNumber());
    receiver->SetCtrlList(list);
    receiver->SetRequest(row, cachePath);
    m_node.theFileReceiveList.AttachDataSock(receiver);
    receiver->SetState(kStateRegistered);
    return OutcomeCode::Queued;
}

std::vector<CNodeActions::ResumeCandidate>
CNodeActions::ResumeCandidates(const std::string& sizeText) const {
    std::vector<ResumeCandidate> candidates;
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    ListFolder(files, folders, CacheFolder(m_node.ProgramFolder()));
    for (const CFileData& file : files) {
        if (platform::FindText(file.path, "__incomplete__") == std::string::npos ||
            GetPathExt(file.path) == ".prog" ||
            platform::FindText(file.path, sizeText) == std::string::npos)
            continue;
        ResumeCandidate candidate{file.path, GetPathFileName(StripIncomplete(file.path)), -1};
        CFileShareOpe pair;
        if (pair.Open(file.path, -1))
            candidate.done = pair.GetProg().CountDone();
        pair.Close();
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::vector<int> CNodeActions::RebuildShare() {
    CCSVServerFileList& list = m_node.theSharedFileList;
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    std::unique_ptr<CCSVServerFileList::RebuildJob> job = list.BeginRebuild(folders);
    CCSVServerFileList::RunRebuild(*job);
    m_shareCounts = list.FinishRebuild(*job);
    m_shareCounted = FolderTexts(job->folders);
    return m_shareCounts;
}

void CNodeActions::RebuildShareInBackground(std::function<void()> done) {
    if (IsRebuildingShare()) {
        m_shareAgain = true;
        if (done)
            m_shareNext.push_back(std::move(done));
        return;
    }
    if (done)
        m_shareDone.push_back(std::move(done));
    StartShareWorker();
}

bool CNodeActions::IsRebuildingShare() const {
    return m_shareWorker && m_shareWorker->Running();
}

void CNodeActions::StartShareWorker() {
    if (!m_shareWorker)
        m_shareWorker = std::make_unique<ShareWorker>(*this);
    m_shareWorker->Begin(
        m_node.theSharedFileList.BeginRebuild(m_node.theFileSendList.GetFolderList()));
}

void CNodeActions::ShareWorkerDone() {
    std::unique_ptr<CCSVServerFileList::RebuildJob> job = m_shareWorker->Take();
    if (job && job->listNumber > 0) {
        // A rebuild made on this thread meanwhile is newer; this one then
        // leaves it in place.
        const bool newest = job->listNumber > m_node.theSharedFileList.ListNumber();
        std::vector<int> counts = m_node.theSharedFileList.FinishRebuild(*job);
        if (newest) {
            m_shareCounts = std::move(counts);
            m_shareCounted = FolderTexts(job->folders);
        }
    }
    std::vector<std::function<void()>> done = std::move(m_shareDone);
    m_shareDone.clear();
    if (m_shareAgain) {
        m_shareAgain = false;
        m_shareDone = std::move(m_shareNext);
        m_shareNext.clear();
        StartShareWorker();
    }
    for (const std::function<void()>& call : done)
        call();
}

void CNodeActions::AppendShareFolder(const std::string& path) {
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    folders.AddFolder(path);
    folders.Save();
}

void CNodeActions::SetShareFolders(const std::vector<std::string>& paths) {
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    folders.clear();
    for (const std::string& path : paths)
        folders.AddFolder(path);
    folders.Save();
}

std::vector<int> CNodeActions::AddShareFolder(const std::string& path) {
    AppendShareFolder(path);
    return RebuildShare();
}

std::vector<int> CNodeActions::RemoveShareFolders(std::vector<std::size_t> indices) {
    CCSVServerFolderList& folders = m_node.theFileSendList.GetFolderList();
    std::sort(indices.rbegin(), indices.rend());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (std::size_t index : indices) {
        if (index < folders.size())
            folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
    }
    folders.Save();
    return RebuildShare();
}

std::vector<std::string> CNodeActions::SharedFolders() const {
    return FolderTexts(m_node.theFileSendList.GetFolderList());
}

CNodeActions::Settings CNodeActions::CurrentSettings() const {
    CIniFileData& ini = m_node.theIniFileData;
    Settings s;
    s.nickname = ini.Server().GetNickName();
    s.port0 = ini.Server().GetPort0();
    s.port = ini.Server().GetFilePort();
    s.uploadLines = ini.Server().GetLineNum();
    s.uploadSpeed = ini.Server().GetLineSpeed();
    s.folder = ini.Client().GetFolder();
    s.downloadLines = ini.Client().GetLineNum();
    s.downloadSpeed = ini.Client().GetLineSpeed();
    s.downloadCap = ini.Caps().GetDownloadCap();
    s.uploadCap = ini.Caps().GetUploadCap();
    return s;
}

ActionOutcome CNodeActions::ApplySettings(const Settings& values) {
    CIniFileData& ini = m_node.theIniFileData;
    const int portBefore = ini.Server().GetFilePort();
    ini.Server().SetFilePort(values.port);
    ini.Server().SetPort0(values.port0);
    ini.Server().SetNickName(values.nickname);
    ini.Server().SetLineNum(values.uploadLines);
    ini.Server().SetLineSpeed(values.uploadSpeed);
    ini.Client().SetFolder(values.folder);
    ini.Client().SetLineNum(values.downloadLines);
    ini.Client().SetLineSpeed(values.downloadSpeed);
    ini.Caps().SetDownloadCap(values.downloadCap);
    ini.Caps().SetUploadCap(values.uploadCap);
    ini.Save();
    const bool portChanged = ini.Server().GetFilePort() != portBefore;
    m_node.Hub().ApplySettings();
    return portChanged ? OutcomeCode::RestartNeeded : OutcomeCode::Done;
}

std::string CNodeActions::PortText() const {
    return "Port:" + std::to_string(m_node.theIniFileData.Server().GetFilePort());
}

CNodeActions::TransferTotals CNodeActions::Totals() const {
    TransferTotals totals;
    m_node.theFileReceiveList.GetTotals(totals.downloadKBs, totals.downloads);
    m_node.theFileSendList.GetTotals(totals.uploadKBs, totals.uploads);
    totals.downloadCap = m_node.theIniFileData.Caps().GetDownloadCap();
    totals.uploadCap = m_node.theIniFileData.Caps().GetUploadCap();
    return totals;
}

std::string CNodeActions::DownloadText() const {
    const TransferTotals totals = Totals();
    return Format3("DL", totals.downloads, totals.downloadKBs, totals.downloadCap);
}

std::string CNodeActions::UploadText() const {
    const TransferTotals totals = Totals();
    return Format3("UL", totals.uploads, totals.uploadKBs, totals.uploadCap);
}
