#include "net/CBaseSendSock.h"

#include "net/CBaseSockOpe.h"
#include "net/CBaseSockOpeList.h"
#include "net/CNodeContext.h"
#include "platform/Clock.h"
#include "protocol/CProtocolBase.h"
#include "protocol/ErrorCodes.h"
#include "protocol/MessageNames.h"
#include "store/CIniFileData.h"
#include "store/FileUtil.h"

#include <algorithm>

CBaseSendSock::CBaseSendSock(CNodeContext& node, const std::string& protocolName)
    : CBaseSock(node, protocolName), m_speed(node.Settings().Server().GetLineSpeed()) {}

CBaseSendSock::~CBaseSendSock() {
    StopThread();
}

bool CBaseSendSock::OpenSource(const std::string& path) {
    GetItemInfo().SetPath(path);
    std::int64_t size = FileSizeOf(path);
    if (size <= 0) {
        SetError(kErrFileOpen, true);
        return false;
    }
    GetItemInfo().SetSize(size);
    return true;
}

bool CBaseSendSock::CheckLineFree() {
    CBaseSockOpeList* list = GetOperation() ? GetOperation()->GetOwnerList() : nullptr;
    if (!list || list->CountBusy() <= kMaxTransferring)
        return true;
    SetError(kErrLinesFull, true);
    SetState(kStateDead);
    return false;
}

bool CBaseSendSock::StartQueued() {
    if (!CheckLineFree())
        return false;
    GetTimer().Reset();
    m_source.Close();
    if (m_source.Open(GetItemInfo().GetPath(), CFileTry::Mode::Read)) {
        SetState(kStateWaiting);
        // A free line starts it now rather than at the next tick.
        if (CBaseSockOpeList* list = GetOperation() ? GetOperation()->GetOwnerList() : nullptr)
            list->Schedule();
        return true;
    }
    SetError(kErrFileOpen, true);
    return false;
}

void CBaseSendSock::StopThread() {
    m_stop.store(1);
    EndThread();
}

bool CBaseSendSock::AllBytesArrived() const {
    return UnacknowledgedBytes() <= 0;
}

void CBaseSendSock::StartWorker() {
    StopThread();
    m_stop.store(0);
    StartThread(0);
}

std::string CBaseSendSock::GetItemName() const {
    return GetPathFileName(GetItemInfo().GetPath());
}

void CBaseSendSock::Close() {
    StopThread();
    CBaseSock::Close();
    m_source.Close();
}

void CBaseSendSock::Tick() {
    if (int error = m_workerError.exchange(0))
        SetError(error, true);
    CBaseSock::Tick();
}

bool CBaseSendSock::OnMessage(const std::string& text) {
    CProtocolBase stop(Name(kSufSendStop));
    if (stop.Parse(text)) {
        // The answer goes once the thread has ended and every byte it wrote
        // has reached the receiving host, or after kStopAckDelayMs at the
        // latest; nothing else of the transfer is handled meanwhile.
        StopThread();
        CFileCtrlComSock* ctrl = GetCtrlSock();
        if (!ctrl)
            return true;
        if (AllBytesArrived()) {
            ctrl->SendSuffix(kSufSendStopOk);
            return true;
        }
        ctrl->DeferMessages(
            kStopAckDelayMs, [ctrl] { ctrl->SendSuffix(kSufSendStopOk); },
            [ctrl] {
                auto* data = dynamic_cast<CBaseSendSock*>(ctrl->GetDataSock());
                return !data || data->AllBytesArrived();
            });
        return true;
    }
    CProtocolBase stopEnd(Name(kSufSendStopEnd));
    if (stopEnd.Parse(text)) {
        SetState(kStateComplete);
        Disconnect();
        return true;
    }
    CProtocolBaseFileName info(Name(kSufSendInfo));
    if (info.Parse(text)) {
        GetItemInfo().SetPosition(info.GetOffset());
        StartWorker();
        return true;
    }
    CProtocolBaseFileName speed(Name(kSufClientSpeed));
    if (speed.Parse(text)) {
        SetSpeed(speed.GetSpeed());
        return true;
    }
    return CBaseSock::OnMessage(text);
}

bool CBaseSendSock::TakesCapShare() const {
    return GetState() == kStateTransferring;
}

int CBaseSendSock::CapDemand() const {
    return std::min(m_speed.load(), Node().Settings().Server().GetLineSpeed());
}

void CBaseSendSock::Run(int) {
    CTimeMmanager stall;
    stall.SetInterval(kStallMs);
    if (!m_source.IsOpen() || !m_source.SeekTo(GetItemInfo().GetPosition())) {
        m_workerError.store(kErrFileOpen);
        return;
    }
    if (!IsOpen())
        return;
    const CIniServerData& server = Node().Settings().Server();
    std::uint64_t start = platform::MonotonicMicros();
    std::uint64_t slices = 0;
    while (m_stop.load() == 0 && IsOpen()) {
        auto bandwidth = std::min(static_cast<unsigned>(m_speed.load()),
                                  static_cast<unsigned>(server.GetLineSpeed()));
        if (const int share = m_capShare.load(); share > 0)
            bandwidth = std::min(bandwidth, static_cast<unsigned>(share));
        const std::int64_t slice = bandwidth / 10;
        // The slice goes from the file straight into the socket; what the
        // file holds from the position on bounds it.
        const std::int64_t from = GetItemInfo().GetPosition();
        const std::int64_t n = std::min(slice, m_source.GetLength() - from);
        if (slice <= 0 || n <= 0)
            break; // the end of the file (or an unreadable one): the receiver stops this line

        // Slice k leaves no earlier than k x 100 ms after the (re)start.
        ++slices;
        std::uint64_t due = start + slices * kSliceMicros;
        std::uint64_t now = platform::MonotonicMicros();
        if (now > due + kSliceMicros) {
            start = now - slices * kSliceMicros; // fell behind: a new schedule, no burst
            due = now;
        }
        while (m_stop.load() == 0 && (now = platform::MonotonicMicros()) < due)
            platform::SleepMicros(std::min<std::uint64_t>(due - now, kSliceMicros));

        std::int64_t sent = 0;
        while (sent < n && m_stop.load() == 0) {
            SetState(kStateTransferring);
            std::size_t r = 0;
            FileSend result =
                SendFile(m_source.Native(), from + sent, static_cast<std::size_t>(n - sent), r);
            if (result == FileSend::Sent) {
                // Every byte taken is progress: a large slice on a slow link
                // is no stall.
                sent += static_cast<std::int64_t>(r);
                GetItemInfo().SetPosition(from + sent);
                CountBytes(static_cast<int>(r));
                stall.Reset();
                continue;
            }
            if (result != FileSend::WouldBlock)
                break; // the file ended or failed under the line: as at its end
            if (stall.IntervalPassed()) {
                m_stop.store(1); // no byte for 30 s: the engine's tick reports 1013
                break;
            }
            if (WaitWritable(100) == WriteWait::Broken)
                return;
        }
        if (sent < n)
            break;
    }
}
