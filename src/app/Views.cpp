/*
 * Builds the plain rows the front ends show, reading the engine's live lists and settings afresh
 * on each call. Transfers and FindTransfer turn the operations of a chosen engine list into
 * TransferRows through RowOf, skipping those without a live data connection. Nodes does the same
 * for control connections, while Shares, SharedFiles, Status and FolderDownloads read the share
 * actions, the shared list and the settings. Row indexes are positions in the engine lists, so
 * skipped entries leave gaps, and the counts report every entry.
 */
#include "app/Views.h"

#include "app/CNodeListActions.h"
#include "app/CShareActions.h"
#include "app/EngineLists.h"
#include "manage/CNode.h"
#include "net/CBaseReceiveSock.h"
#include "net/CReceiveDownNodeSock.h"
#include "net/CReceiveUpFileSock.h"
#include "net/CReceiveUpNodeSock.h"
#include "net/CSendUpFileSock.h"
#include "net/SockState.h"
#include "store/ListRow.h"
#include "store/TextUtil.h"

#include <algorithm>

namespace {

TransferState StateOf(int state) {
    switch (state) {
    case kStateComplete:
        return TransferState::Complete;
    case kStateIncomplete:
        return TransferState::Incomplete;
    case kStateConnecting:
        return TransferState::Connecting;
    case kStateConnected:
        return TransferState::Connected;
    case kStateWaiting:
        return TransferState::Waiting;
    case kStateTransferring:
        return TransferState::Transferring;
    case kStateRegistered:
        return TransferState::Registered;
    // Any other engine state shows as Preparing.
    default:
        return TransferState::Preparing;
    }
}

ErrorCode CodeOf(int error) {
    return static_cast<ErrorCode>(error);
}

// The row of `ope`, or false for an operation without a data connection or
// one let go.
bool RowOf(const CBaseSockOpe& ope, std::size_t index, bool sending, TransferRow& row) {
    const CBaseSock* data = ope.GetDataSock();
    if (!data || data->GetState() == kStateDead)
        return false;
    const CItemSockInfo& item = data->GetItemInfo();
    row.index = index;
    row.operationId = ope.GetId();
    row.id = data->GetId();
    row.state = StateOf(data->GetState());
    row.sending = sending;
    // Set only for a receiving row that is in Transferring and whose data socket reports
    // SharesFile.
    row.manyLines = !sending && row.state == TransferState::Transferring && data->SharesFile();
    row.file = data->GetItemName();
    row.peer = data->GetDisplayName();
    row.host = data->GetPeer().GetHost();
    row.position = item.GetPosition();
    row.size = item.GetSize();
    row.percent = item.GetPercent();
    row.rateKBs = data->GetRate();
    row.secondsLeft = data->GetSecondsLeft();
    // The up-mode classes; CSendUpNodeSock derives from CSendUpFileSock.
    row.upRequest = dynamic_cast<const CReceiveUpFileSock*>(data) ||
                    dynamic_cast<const CReceiveUpNodeSock*>(data) ||
                    dynamic_cast<const CSendUpFileSock*>(data);
    row.fallbackReason = CodeOf(ope.GetFallbackReason());
    // A fallback reason counts only for up-mode rows; a direct transfer with a recorded reason
    // still shows no fallback.
    row.fallback = row.upRequest && row.fallbackReason != kErrNone;
    if (const CFileCtrlComSock* ctrl = ope.GetCtrlSock()) {
        row.companion = true;
        row.companionOpen = ctrl->IsOpen();
    }
    row.error = CodeOf(data->GetError());
    // The path is copied only for a receiving socket that failed with a full disk.
    if (const auto* receiver = dynamic_cast<const CBaseReceiveSock*>(data);
        receiver && row.error == kErrDiskFull)
        row.errorPath = receiver->GetFullPath();
    if (const auto* receiver = dynamic_cast<const CBaseReceiveSock*>(data))
        row.folder = receiver->GetDestination();
    // Only a file receiver gives a cache path; other rows leave it empty.
    row.cachePath = data->IsFileReceiver() ? item.GetPath() : std::string();
    // A list count appears only once a node-list receiver has its list; until then listRows keeps
    // its default.
    if (const auto* lister = dynamic_cast<const CReceiveDownNodeSock*>(data);
        lister && lister->GetReceived())
        row.listRows = static_cast<int>(lister->GetNodeList().size());
    return true;
}

} // namespace

std::vector<TransferRow> NodeViews::Transfers(TransferList which) const {
    CBaseSockOpeList& list = EngineList(m_node, which);
    // Uploads and pushed lists are the sending side; every other list is the receiving side.
    const bool sending = which == TransferList::Uploads || which == TransferList::PushedLists;
    std::vector<TransferRow> rows;
    rows.reserve(list.GetSize());
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        TransferRow row;
        // The index passed is the engine position, so a skipped operation leaves a gap in the row
        // indexes.
        if (RowOf(*list.GetAt(i), i, sending, row))
            rows.push_back(std::move(row));
    }
    return rows;
}

bool NodeViews::FindTransfer(TransferList which, std::uint64_t operationId,
                             TransferRow& row) const {
    CBaseSockOpeList& list = EngineList(m_node, which);
    const bool sending = which == TransferList::Uploads || which == TransferList::PushedLists;
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        // The first operation with that id decides: a match without a live data connection gives
        // false, and the search stops there.
        if (list.GetAt(i)->GetId() == operationId)
            return RowOf(*list.GetAt(i), i, sending, row);
    }
    return false;
}

std::size_t NodeViews::TransferCount(TransferList which) const {
    // Counts every engine entry, including those Transfers skips, so it can exceed the number of
    // rows.
    return EngineList(m_node, which).GetSize();
}

std::vector<NodeRow> NodeViews::Nodes(NodeList which) const {
    CCtrlMsgSockList& list = EngineList(m_node, which);
    std::vector<NodeRow> rows;
    rows.reserve(list.GetSize());
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        const CCtrlMsgSock* conn = list.GetAt(i);
        // Dead connections get no row, but their positions still count toward the indexes of later
        // rows.
        if (conn->GetState() == kStateDead)
            continue;
        const CConnectIPData peer = conn->GetPeer();
        NodeRow& row = rows.emplace_back();
        row.index = i;
        row.id = conn->GetId();
        row.host = peer.GetHost();
        row.port = peer.GetPort();
        row.nickname = peer.GetNickname();
        row.displayName = conn->GetDisplayName();
        row.open = conn->IsOpen();
        row.error = CodeOf(conn->GetError());
    }
    return rows;
}

std::size_t NodeViews::NodeCount(NodeList which) const {
    return EngineList(m_node, which).GetSize();
}

std::vector<ShareRow> NodeViews::Shares() const {
    const std::vector<std::string> folders = m_shares.SharedFolders();
    const std::vector<int>& counts = m_shares.ShareCounts();
    std::vector<ShareRow> rows;
    rows.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i)
        rows.push_back({folders[i], i < counts.size() ? counts[i] : 0});
    return rows;
}

std::int64_t NodeViews::SharedFileCount() const {
    // The list's first row is its header.
    return static_cast<std::int64_t>(m_node.theSharedFileList.size()) - 1;
}

std::vector<SharedFileRow> NodeViews::SharedFiles() const {
    const CCSVServerFileList& list = m_node.theSharedFileList;
    std::vector<SharedFileRow> rows;
    rows.reserve(list.size());
    // Row 0 is the header, so list row i gets index i-1: list row 1 becomes index 0, the numbering
    // FileLink takes.
    for (std::size_t i = 1; i < list.size(); ++i) // the first row is the header
        rows.push_back({i - 1, listrow::Get(list[i], listrow::kName),
                        ParseInt64(listrow::Get(list[i], listrow::kSize)),
                        listrow::Get(list[i], listrow::kPath)});
    return rows;
}

int NodeViews::SkippedShareNames() const {
    return m_node.theSharedFileList.GetSkippedNameCount();
}

StatusView NodeViews::Status() const {
    StatusView status;
    status.port = m_node.theIniFileData.Server().GetFilePort();
    status.listening = m_nodes.IsListening();
    status.mapping = m_node.thePortMapper.State();
    // The outside port is set only when a mapping exists on a different port: file port 8080
    // mapped to outside port 40000 gives 40000, while a mapping on 8080 leaves it unset.
    if (status.mapping.phase == reach::MappingPhase::Mapped &&
        status.mapping.externalPort != status.port)
        status.outsidePort = status.mapping.externalPort;
    m_node.theFileReceiveList.GetTotals(status.downloadKBs, status.downloads);
    m_node.theFileSendList.GetTotals(status.uploadKBs, status.uploads);
    // The caps shown belong to the pair CapsInForce picks, with the schedule flag alongside.
    status.capPair = m_node.Hub().CapsInForce();
    status.capScheduleOn = m_node.theIniFileData.Caps().GetSchedule().enabled;
    status.downloadCap = m_node.theIniFileData.Caps().DownloadCapOf(status.capPair);
    status.uploadCap = m_node.theIniFileData.Caps().UploadCapOf(status.capPair);
    status.shareWatch = m_shares.WatchState();
    status.rescanMinutes = m_node.theIniFileData.ShareWatch().GetRescanMinutes();
    return status;
}

std::vector<FolderDownloadRow> NodeViews::FolderDownloads() const {
    std::vector<FolderDownloadRow> folders;
    for (const TransferRow& row : Transfers(TransferList::Downloads)) {
        if (row.folder.empty())
            continue;
        // Downloads are grouped by the first path component of their destination: "Music/Live" and
        // "Music" both add to "Music", and a folder without '/' is a group of its own.
        const std::string name = row.folder.substr(0, row.folder.find('/'));
        auto it = std::find_if(folders.begin(), folders.end(),
                               [&name](const FolderDownloadRow& f) { return f.folder == name; });
        if (it == folders.end())
            it = folders.insert(folders.end(), FolderDownloadRow{name, 0, 0});
        ++it->files;
        // Only Complete rows count as finished; a download that ended Incomplete counts toward
        // files only.
        if (row.state == TransferState::Complete)
            ++it->completeFiles;
    }
    return folders;
}

std::string NodeViews::OutputFolder() const {
    return m_node.theIniFileData.Client().GetFolder();
}

const std::string& NodeViews::DataFolder() const {
    return m_node.ProgramFolder();
}
