#include "reach/CPortMapper.h"

#include "platform/Timer.h"
#include "reach/GatewayClient.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace reach {

// The worker thread and what only it touches: the gateway found and the
// mapping it holds. Shared with the thread, so a worker still waiting on a
// gateway when the node ends may outlive the mapper (it is left to finish).
struct CPortMapper::Worker {
    explicit Worker(GatewayPlace where) : place(std::move(where)) {}

    // Queue and thread.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool quit = false;
    std::thread thread;

    // Reports go to the mapper through its mailbox while it lives.
    std::mutex reportMutex;
    platform::EngineMailbox* mailbox = nullptr;
    CPortMapper* owner = nullptr;

    // The worker's own.
    GatewayPlace place;
    std::unique_ptr<GatewayClient> client;
    MappingState mapped; // Mapped while the gateway holds a mapping of ours

    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quit || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    void Report(const MappingState& state, std::uint32_t leaseSeconds = 0) {
        std::lock_guard lock(reportMutex);
        if (mailbox == nullptr)
            return;
        CPortMapper* mapper = owner;
        mailbox->Post([mapper, state, leaseSeconds] { mapper->Arrived(state, leaseSeconds); });
    }

    // Asks for a mapping of `port`, finding the gateway first if need be;
    // says it is seeking unless it renews.
    void MapNow(int port, int externalPort, bool renewal = false) {
        if (!renewal) {
            MappingState seeking;
            seeking.phase = MappingPhase::Seeking;
            seeking.internalPort = port;
            Report(seeking);
        }
        if (!client)
            client = FindGateway(place);
        MappingState state;
        state.internalPort = port;
        if (!client) {
            state.phase = MappingPhase::Failed;
            state.failure = MappingFailure::NoGateway;
            Report(state);
            return;
        }
        state.method = client->Method();
        const MapAnswer answer = client->Map(port, externalPort, kLeaseSeconds);
        if (!answer.ok) {
            mapped = {};
            state.phase = MappingPhase::Failed;
            state.failure = answer.failure;
            state.detail = answer.detail;
            if (answer.failure == MappingFailure::NoGateway)
                client.reset(); // sought again next time
            Report(state);
            return;
        }
        state.phase = MappingPhase::Mapped;
        state.externalAddress = answer.externalAddress;
        state.externalPort = answer.externalPort;
        state.mayBeUnreachable = answer.notConnected || IsUnroutableAddress(answer.externalAddress);
        mapped = state;
        Report(state, answer.leaseSeconds);
    }

    // The mapping the node wants: of `port`, or none (0).
    void Want(int port) {
        if (mapped.phase == MappingPhase::Mapped && mapped.internalPort != port) {
            client->Unmap(mapped.internalPort, mapped.externalPort);
            mapped = {};
            Report(mapped);
        }
        if (port == 0) {
            Report(MappingState{});
            return;
        }
        if (mapped.phase != MappingPhase::Mapped)
            MapNow(port, port);
    }

    // Renews the lease of the mapping held (asking for the same port again).
    void Renew() {
        if (mapped.phase == MappingPhase::Mapped)
            MapNow(mapped.internalPort, mapped.externalPort, true);
    }

    // Maps again where the gateway forgot the mapping.
    void Check() {
        if (mapped.phase != MappingPhase::Mapped || client->StillMapped(mapped))
            return;
        const int port = mapped.internalPort;
        const int externalPort = mapped.externalPort;
        mapped = {};
        client.reset(); // the gateway, or this machine's address, may be new
        MapNow(port, externalPort);
    }
};

CPortMapper::CPortMapper(platform::TimerFactory& timers, GatewayPlace place)
    : m_worker(std::make_shared<Worker>(std::move(place))) {
    m_worker->mailbox = &m_mailbox;
    m_worker->owner = this;
    m_worker->thread = std::thread([worker = m_worker] { worker->Run(); });
    m_renewTimer = timers.MakeTimer(
        [this] { m_worker->Post([worker = m_worker.get()] { worker->Renew(); }); });
    m_checkTimer = timers.MakeTimer(
        [this] { m_worker->Post([worker = m_worker.get()] { worker->Check(); }); });
    m_retryTimer = timers.MakeTimer([this] {
        m_postedPort = -1; // asked again even where the port is the same
        Reconsider();
    });
}

CPortMapper::~CPortMapper() {
    Stop();
}

void CPortMapper::SetEnabled(bool on) {
    m_enabled = on;
    Reconsider();
}

void CPortMapper::SetListeningPort(int port) {
    m_listeningPort = port > 0 && port <= 65535 ? port : 0;
    Reconsider();
}

void CPortMapper::Reconsider() {
    if (m_stopped)
        return;
    const int wanted = m_enabled ? m_listeningPort : 0;
    if (wanted == m_postedPort)
        return;
    m_postedPort = wanted;
    m_retryTimer->Stop();
    m_worker->Post([worker = m_worker.get(), wanted] { worker->Want(wanted); });
}

void CPortMapper::Arrived(const MappingState& state, std::uint32_t leaseSeconds) {
    const MappingState before = m_state;
    m_state = state;
    m_renewTimer->Stop();
    m_checkTimer->Stop();
    m_retryTimer->Stop();
    if (state.phase == MappingPhase::Mapped) {
        if (leaseSeconds > 0) {
            const std::uint64_t half = std::uint64_t{leaseSeconds} * 500;
            m_renewTimer->Start(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(half, 0x7fffffff)), false);
        }
        m_checkTimer->Start(kCheckMs, true);
    } else if (state.phase == MappingPhase::Failed) {
        m_retryTimer->Start(kRetryMs, false);
    }
    if (onChanged && !(before == state))
        onChanged(before, state);
}

void CPortMapper::Stop() {
    if (m_stopped)
        return;
    // Reports still on their way are dropped: the state below is the last.
    m_stopped = true;
    m_renewTimer->Stop();
    m_checkTimer->Stop();
    m_retryTimer->Stop();
    {
        std::lock_guard lock(m_worker->reportMutex);
        m_worker->mailbox = nullptr;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    m_worker->Post([worker = m_worker.get()] { worker->Want(0); });
    m_worker->Post([done] { done->set_value(); });
    const bool inTime =
        finished.wait_for(std::chrono::milliseconds(kStopWaitMs)) == std::future_status::ready;
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->quit = true;
    }
    m_worker->wake.notify_one();
    // A worker still waiting on a silent gateway is left to end by itself.
    if (inTime)
        m_worker->thread.join();
    else
        m_worker->thread.detach();
    const MappingState before = m_state;
    m_state = MappingState{};
    if (inTime && before.phase == MappingPhase::Mapped && onChanged)
        onChanged(before, m_state);
}

} // namespace reach
