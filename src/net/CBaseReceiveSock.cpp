#include "net/CBaseReceiveSock.h"

#include "net/CBaseSockOpe.h"
#include "net/CBaseSockOpeList.h"
#include "net/CFileCtrlComSock.h"
#include "net/CNodeContext.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageFields.h"
#include "protocol/MessageNames.h"
#include "store/CIniFileData.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "store/ListRow.h"
#include "store/TextUtil.h"

#include <algorithm>

CBaseReceiveSock::CBaseReceiveSock(CNodeContext& node, const std::string& protocolName)
    : CBaseSock(node, protocolName) {
    SetBulkReads(true); // a data connection carries nothing but file bytes
    MakeDirs(TrimSeparators(CacheFolder(node.ProgramFolder())));
}

CBaseReceiveSock::~CBaseReceiveSock() {
    m_phase = kIdle;
    FinishFile();
}

void CBaseReceiveSock::SetRequest(const CStringArrayData& row, const std::string& cachePath) {
    CItemSockInfo& item = GetItemInfo();
    item.SetRow(row);
    item.SetSize(ParseInt64(listrow::Get(row, listrow::kSize)));
    item.SetPath(cachePath);
    m_destination = ReadDestination(cachePath).value_or(std::string());
    const bool whole = row.size() == listrow::kFieldCount;
    SetPeerAddress(whole ? listrow::Get(row, listrow::kHost) : std::string(),
                   whole ? ReadNumber32(listrow::Get(row, listrow::kPort)) : -1,
                   whole ? listrow::Get(row, listrow::kNickname) : std::string());
}

namespace {

// The node's profile with this line's own bandwidth.
class LineProfile : public CSenderProfile {
public:
    LineProfile(CSenderProfile& node, int speed) : m_node(node), m_speed(speed) {}
    std::string GetNickName() override { return m_node.GetNickName(); }
    int GetClientLineSpeed() override { return m_speed; }
    int GetFilePort() override { return m_node.GetFilePort(); }
    std::int64_t GetListFileSize() override { return m_node.GetListFileSize(); }

private:
    CSenderProfile& m_node;
    int m_speed;
};

} // namespace

bool CBaseReceiveSock::SendFileRecord(const char* suffix, int number, bool withFile) {
    CFileCtrlComSock* ctrl = GetCtrlSock();
    if (!ctrl)
        return false;
    const CStringArrayData& row = GetItemInfo().GetRow();
    CProtocolBaseFileName record(Name(suffix));
    record.SetNumber(number);
    record.SetFile(GetItemInfo().GetPosition(), withFile && row.size() == listrow::kFieldCount
                                                    ? listrow::Get(row, listrow::kPath)
                                                    : std::string());
    LineProfile profile(Node(), AnnouncedSpeed());
    return ctrl->SendText(record.Build(profile));
}

bool CBaseReceiveSock::TakesCapShare() const {
    const int state = GetState();
    return state >= kStateConnecting && state <= kStateTransferring;
}

int CBaseReceiveSock::CapDemand() const {
    const int own = Node().Settings().Client().GetLineSpeed();
    if (m_heldRate <= 0)
        return own;
    const std::int64_t asked =
        std::max<std::int64_t>(static_cast<std::int64_t>(m_heldRate) + m_heldRate / 5, kHeldFloor);
    return static_cast<int>(std::min<std::int64_t>(own, asked));
}

int CBaseReceiveSock::AnnouncedSpeed() const {
    const int own = Node().Settings().Client().GetLineSpeed();
    return m_capShare > 0 ? std::min(own, m_capShare) : own;
}

void CBaseReceiveSock::SetCapShare(int share) {
    const int before = AnnouncedSpeed();
    m_capShare = share;
    const int state = GetState();
    if (AnnouncedSpeed() != before && (state == kStateWaiting || state == kStateTransferring))
        AnnounceClientSpeed();
}

bool CBaseReceiveSock::SendInitUp() {
    if (!OpenCache())
        return false; // OpenCache said why
    m_phase = kReceiving;
    bool sent = SendFileRecord(kSufSendInitUp, -1, true);
    SetState(kStateWaiting);
    return sent;
}

bool CBaseReceiveSock::SendInit() {
    SetState(kStateWaiting);
    return SendFileRecord(kSufSendInit, GetOperationNumber(), true);
}

bool CBaseReceiveSock::BeginRange() {
    CFileShareProg& prog = m_files.GetProg();
    std::int64_t start = prog.FindStart(LinesNeedingAStart());
    const std::int64_t size = GetItemInfo().GetSize();
    if (start < 0 && (IsFileComplete() || prog.CountTaken() > 0)) {
        SetState(kStateComplete); // nothing left for this line
        return false;
    }
    if (start < 0 || (size > 0 && start >= size)) {
        // The progress file cannot bring this file to an end (cut short,
        // too long, or holding states it never writes): stop, keep the cache.
        SetState(kStateIncomplete);
        SetError(kErrFileOpen, true);
        return false;
    }
    m_phase = kReceiving;
    ++m_run;
    GetItemInfo().SetPosition(start);
    if (!m_files.GetDataFile().SeekTo(start))
        return false;
    prog.TakeCurrent();
    GetTimer().Reset();
    return true;
}

bool CBaseReceiveSock::IsFileComplete() {
    CFileShareProg& prog = m_files.GetProg();
    return prog.FindStart() < 0 && prog.CountDone() >= GetItemInfo().GetSize();
}

std::optional<std::string> CBaseReceiveSock::MakeOutputPath(const std::string& cachePath) const {
    const std::string folder = TrimSeparators(Node().Settings().Client().GetFolder());
    const std::optional<std::string> relative = ReadDestination(cachePath);
    if (!relative)
        return folder + "/" + GetPathFileName(StripIncomplete(cachePath));
    // A file of a folder download: its own name, in its folder under the
    // output folder (made now, and never outside it).
    const std::optional<std::string> name = LocalFileName(GetItemInfo().GetRow());
    return OutputPathInFolder(folder, *relative,
                              name ? *name : GetPathFileName(StripIncomplete(cachePath)));
}

void CBaseReceiveSock::FinishFile() {
    if (!m_files.IsOpen()) {
        m_files.Close();
        return;
    }
    const bool complete = IsFileComplete();
    const int remaining = m_files.GetProg().DecUserCount();
    m_files.Close();
    if (!complete || remaining > 0)
        return; // kept for another line or a later resume
    const std::string cachePath = GetItemInfo().GetPath();
    const std::optional<std::string> output = MakeOutputPath(cachePath);
    const std::string target = output ? MakeUniqueName(*output) : std::string();
    const platform::FileFault fault =
        output ? MoveFileReplace(cachePath, target) : platform::FileFault::Other;
    if (!output || !PathExists(target)) {
        // Nothing reached the output folder: the complete file stays in the
        // cache with its progress file, for a resume to move.
        SetState(kStateIncomplete);
        if (fault == platform::FileFault::NoSpace)
            SetDiskFull(TrimSeparators(GetPathFolder(target)), kErrMove);
        else
            SetError(kErrMove, true);
        return;
    }
    m_files.DeleteFiles();
    DeleteFileForce(DestinationFilePath(cachePath));
}

void CBaseReceiveSock::SetDiskFull(const std::string& path, int reported) {
    m_fullPath = path;
    m_fullReported = reported;
    SetError(kErrDiskFull, true);
}

void CBaseReceiveSock::SetCacheError() {
    if (m_files.OutOfSpace())
        SetDiskFull(TrimSeparators(GetPathFolder(GetItemInfo().GetPath())), kErrFileOpen);
    else
        SetError(kErrFileOpen, true);
}

int CBaseReceiveSock::ReportedCode(int code) const {
    return code == kErrDiskFull ? m_fullReported : CBaseSock::ReportedCode(code);
}

bool CBaseReceiveSock::OpenCache() {
    if (m_files.Open(GetItemInfo().GetPath(), GetItemInfo().GetSize())) {
        m_files.GetProg().IncUserCount();
        if (BeginRange())
            return true;
        if (GetState() == kStateComplete) {
            // Nothing is left for this line: the other lines fetched the
            // rest, or every byte is in the cache already (its move to the
            // output folder failed before, and this close moves it). It ends
            // without an error, and the sender hears that it is done.
            if (CFileCtrlComSock* ctrl = GetCtrlSock(); ctrl && ctrl->IsOpen())
                ctrl->SendSuffix(kSufSendStopEnd);
            Close();
            return false;
        }
    }
    SetCacheError();
    return false;
}

void CBaseReceiveSock::AnnounceClientSpeed() {
    SendFileRecord(kSufClientSpeed, -1, false);
}

std::string CBaseReceiveSock::GetItemName() const {
    return GetPathFileName(StripIncomplete(GetItemInfo().GetPath()));
}

bool CBaseReceiveSock::SharesFile() const {
    return const_cast<CFileShareOpe&>(m_files).GetProg().GetUserCount() >= 2;
}

void CBaseReceiveSock::Close() {
    m_phase = kIdle;
    FinishFile();
    CBaseSock::Close();
}

void CBaseReceiveSock::SampleRate() {
    // Real time, as the senders' pacing: the engine clock may be another.
    const std::uint64_t now = platform::MonotonicMicros();
    if (GetState() != kStateTransferring) {
        m_heldRate = 0;
        m_sample = {};
        return;
    }
    const bool receiving = m_phase == kReceiving;
    const bool whole = receiving && m_sample.run == m_run && m_sample.asked == AnnouncedSpeed();
    const std::uint64_t elapsed = now - m_sample.start;
    if (whole && elapsed < kDemandSampleMs * 1000ull)
        return; // the sample goes on
    if (whole) {
        const auto rate = static_cast<std::int64_t>(static_cast<double>(m_sample.bytes) * 1e6 /
                                                    static_cast<double>(elapsed));
        const bool held = rate * 10 < static_cast<std::int64_t>(m_sample.asked) * 9;
        m_heldRate = held ? static_cast<int>(rate) : 0;
    }
    // A stop between runs keeps what was learnt; the next sample begins in
    // the next run.
    m_sample = {now, 0, receiving ? m_run : -1, AnnouncedSpeed()};
}

void CBaseReceiveSock::Tick() {
    SampleRate();
    const int state = GetState();
    if ((state == kStateTransferring || state == kStateConnected || PeerReached()) &&
        m_heard.Elapsed() > kStallMs) {
        // Waiting (5) is left alone: an uploader whose lines are all busy
        // may queue a download for as long as it likes.
        SetError(kErrSilent, true);
        return;
    }
}

void CBaseReceiveSock::SetState(int state) {
    if (state != GetState())
        m_heard.Reset(); // a new state's silence counts from its start
    CBaseSock::SetState(state);
}

bool CBaseReceiveSock::PeerReached() const {
    // Connecting, with the transfer's control connection made: the peer
    // answers its opening at once, unless it is gone.
    const CFileCtrlComSock* ctrl = GetCtrlSock();
    return GetState() == kStateConnecting && ctrl != nullptr && ctrl->IsOpen();
}

bool CBaseReceiveSock::NothingCanFollow() {
    return GetItemInfo().GetPosition() >= GetItemInfo().GetSize() &&
           m_files.GetProg().FindStart() < 0;
}

int CBaseReceiveSock::LinesNeedingAStart() const {
    int lines = 1;
    const CBaseSockOpe* own = GetOperation();
    const CBaseSockOpeList* list = own ? own->GetOwnerList() : nullptr;
    if (!list)
        return lines;
    for (const CBaseSockOpe* ope : *list) {
        const auto* other = dynamic_cast<const CBaseReceiveSock*>(ope->GetDataSock());
        if (!other || other == this || other->HasBegunRun() ||
            other->GetItemInfo().GetPath() != GetItemInfo().GetPath())
            continue;
        const int state = other->GetState();
        if (state == kStateRegistered || state == kStatePeerSet || state == kStateConnecting ||
            state == kStateConnected || state == kStateWaiting || state == kStateTransferring)
            ++lines;
    }
    return lines;
}

void CBaseReceiveSock::DropWaitingBytes() {
    unsigned char* buffer = Buffer().Reserve(kReadBytes);
    while (buffer && ReceiveBytes(buffer, kReadBytes) > 0) {
    }
}

void CBaseReceiveSock::ContinueOnNewLine() {
    if (CFileCtrlComSock* ctrl = GetCtrlSock())
        ctrl->SendSuffix(kSufSendStopEnd);
    m_phase = kIdle;
    m_newLine = true;
    // The list renews the operation from the event loop, out of this
    // connection's own handlers.
    if (CBaseSockOpeList* list = GetOperation() ? GetOperation()->GetOwnerList() : nullptr)
        list->RequestStart();
}

void CBaseReceiveSock::GoOnAfterStop() {
    CFileCtrlComSock* ctrl = GetCtrlSock();
    if (BeginRange()) {
        if (!SendFileRecord(kSufSendInfo, -1, false))
            SetError(kErrSend, true);
    } else if (ctrl) {
        ctrl->SendSuffix(kSufSendStopEnd);
    }
}

bool CBaseReceiveSock::OnMessage(const std::string& text) {
    m_heard.Reset();
    CProtocolBase opening(Name(kSufFile));
    if (opening.Parse(text)) {
        // The uploader's data connection of an up request has arrived: the
        // line is connected, and holds its place until the file is told.
        SetState(kStateConnected);
        if (CFileCtrlComSock* ctrl = GetCtrlSock())
            ctrl->SendSuffix(kSufCntFile);
        return true;
    }
    CProtocolBase cntFile(Name(kSufCntFile));
    if (cntFile.Parse(text)) {
        if (OpenCache())
            SendInit();
        return true;
    }
    CProtocolBase stopOk(Name(kSufSendStopOk));
    if (stopOk.Parse(text)) {
        const bool certain = m_stopAsked.Elapsed() < kCertainAnswerMs;
        m_phase = kStopAcknowledged;
        if (GetState() != kStateTransferring)
            return true;
        // A run that reached the end of the file with nothing left to fetch,
        // or a line with no free block to go to, ends at once: no byte of
        // the old run can be written any more. After a certain answer every
        // byte of it is here: the line jumps on this connection.
        if (certain || NothingCanFollow() || m_files.GetProg().FindStart() < 0) {
            DropWaitingBytes();
            GoOnAfterStop();
            return true;
        }
        ContinueOnNewLine();
        return true;
    }
    return CBaseSock::OnMessage(text);
}

void CBaseReceiveSock::OnReceive(int error) {
    if (error != 0)
        return;
    unsigned char* buffer = Buffer().Reserve(kReadBytes);
    int n = buffer ? ReceiveBytes(buffer, kReadBytes) : -1;
    if (n <= 0)
        return; // nothing, or the end of the stream (OnClose follows)
    m_heard.Reset();
    // A line that has ended ("_SENDSTOPEND" sent, nothing left to fetch)
    // stays ended while the last bytes its sender wrote still come in.
    if (GetState() != kStateComplete)
        SetState(kStateTransferring);
    if (!m_files.IsOpen() || m_phase != kReceiving)
        return; // bytes outside a run are dropped
    CountBytes(n);
    m_sample.bytes += n;
    const std::int64_t pos = GetItemInfo().GetPosition();
    bool more = m_files.Write(buffer, pos, n);
    if (m_files.WriteFailed()) {
        SetCacheError(); // the cache cannot take the bytes: a full disk, or worse
        return;
    }
    GetItemInfo().SetPosition(pos + n);
    if (!more) {
        if (m_files.GetProg().FindStart() < 0) {
            // Nothing is left to fetch: the line ends now ("_SENDSTOPEND";
            // the sender closes), without waiting for a stop to be answered.
            // Whatever still arrives is dropped.
            m_phase = kStopAcknowledged;
            GoOnAfterStop();
            return;
        }
        m_phase = kStopAsked;
        m_stopAsked.Reset();
        if (CFileCtrlComSock* ctrl = GetCtrlSock())
            ctrl->SendSuffix(kSufSendStop);
    }
}
