#include "support/DelayRelay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace relay {

namespace {

std::uint64_t NowMicros() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

constexpr std::size_t kReadBytes = 65536;
// A chunk that arrived within this long of the last one joins it: fewer
// chunks, and no byte is released sooner for it.
constexpr std::uint64_t kJoinMicros = 200;
constexpr std::size_t kJoinBytes = 262144;

// Bytes read from one side, or its FIN, and when they may go on.
struct Chunk {
    std::uint64_t due = 0;
    std::string bytes;
    std::size_t sent = 0;
    bool fin = false;
};

// One direction of a pair: read from `from`, written to `to`.
struct Direction {
    std::deque<Chunk> queue;
    std::int64_t held = 0;
    bool reading = true;  // no FIN read yet
    bool finSent = false; // the FIN passed on
    bool blocked = false; // the last write would have blocked
    double tokens = 0;
    std::uint64_t refilled = 0;
};

struct Pair {
    int client = -1;
    int server = -1;
    std::uint64_t connectAt = 0; // when the connection to the target is opened
    std::uint64_t firstDue = 0;  // no byte of the client's is due sooner
    bool connecting = false;
    bool connected = false;
    bool ended = false;
    Direction up;   // client -> server
    Direction down; // server -> client
};

void CloseWithReset(int fd) {
    if (fd < 0)
        return;
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

} // namespace

DelayRelay::DelayRelay(const Options& options) : m_options(options) {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return;
    sockaddr_in a = Loopback(0);
    socklen_t length = sizeof a;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listener, SOMAXCONN) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Run(); });
}

DelayRelay::~DelayRelay() {
    m_stop.store(true);
    if (m_thread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void DelayRelay::Run() {
    const std::uint64_t delay = static_cast<std::uint64_t>(m_options.oneWayMs) * 1000;
    const double rate = static_cast<double>(m_options.bytesPerSecond);
    // A paced direction may send at most this much at once (10 ms of its
    // rate, at least 16 kB): what a link's queue lets through in one go.
    const double burst = std::max(rate / 100, 16384.0);
    std::list<Pair> pairs;
    std::vector<char> buffer(kReadBytes);

    auto endPair = [&](Pair& p, bool reset) {
        if (p.ended)
            return;
        if (reset) {
            CloseWithReset(p.client);
            CloseWithReset(p.server);
        } else {
            for (int fd : {p.client, p.server})
                if (fd >= 0)
                    ::close(fd);
        }
        p.client = p.server = -1;
        p.ended = true;
        m_ended.fetch_add(1);
    };
    // Reads what `from` has into `d`; false when the pair must end with a reset.
    auto readInto = [&](int from, Direction& d, std::uint64_t notBefore) {
        const std::uint64_t now = NowMicros();
        const std::uint64_t due = std::max(now + delay, notBefore);
        while (d.reading && d.held < m_options.holdBytes) {
            const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno == EAGAIN; // EWOULDBLOCK is the same on Linux
            if (n == 0) {
                d.reading = false;
                d.queue.push_back({due, {}, 0, true});
                return true;
            }
            if (!d.queue.empty() && !d.queue.back().fin &&
                d.queue.back().due + kJoinMicros >= due && d.queue.back().bytes.size() < kJoinBytes)
                d.queue.back().bytes.append(buffer.data(), static_cast<std::size_t>(n));
            else
                d.queue.push_back(
                    {due, std::string(buffer.data(), static_cast<std::size_t>(n)), 0, false});
            d.held += n;
        }
        return true;
    };
    // Writes what is due of `d` to `to`; false when the pair must end with a
    // reset. `wait` becomes the microseconds until more is due, if sooner.
    auto flush = [&](int to, Direction& d, std::uint64_t& wait) {
        d.blocked = false;
        while (!d.queue.empty()) {
            const std::uint64_t now = NowMicros();
            Chunk& c = d.queue.front();
            if (c.due > now) {
                wait = std::min(wait, c.due - now);
                return true;
            }
            if (c.fin) {
                ::shutdown(to, SHUT_WR);
                d.finSent = true;
                d.queue.pop_front();
                return true;
            }
            std::size_t allowed = c.bytes.size() - c.sent;
            if (rate > 0) {
                d.tokens =
                    std::min(burst, d.tokens + rate * static_cast<double>(now - d.refilled) / 1e6);
                d.refilled = now;
                const double want = std::min(static_cast<double>(allowed), burst / 4);
                if (d.tokens < want) {
                    wait = std::min(wait,
                                    static_cast<std::uint64_t>((want - d.tokens) / rate * 1e6) + 1);
                    return true;
                }
                allowed = std::min(allowed, static_cast<std::size_t>(d.tokens));
            }
            const ssize_t n = ::send(to, c.bytes.data() + c.sent, allowed, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                d.blocked = true;
                return true;
            }
            if (n <= 0)
                return false;
            c.sent += static_cast<std::size_t>(n);
            d.held -= n;
            if (rate > 0)
                d.tokens -= static_cast<double>(n);
            if (c.sent == c.bytes.size())
                d.queue.pop_front();
        }
        return true;
    };

    // Opens the pair's connection to the target; false when it failed at once.
    auto connectTarget = [&](Pair& p) {
        p.connecting = true;
        p.server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p.server < 0)
            return false;
        const int on = 1;
        ::setsockopt(p.server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in target = Loopback(m_options.targetPort);
        return ::connect(p.server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 ||
               errno == EINPROGRESS;
    };

    while (!m_stop.load()) {
        std::uint64_t wait = 1000000;
        for (Pair& p : pairs) {
            if (p.ended)
                continue;
            if (!p.connecting) {
                const std::uint64_t now = NowMicros();
                if (p.connectAt > now) {
                    wait = std::min(wait, p.connectAt - now);
                } else if (!connectTarget(p)) {
                    endPair(p, true);
                    continue;
                }
            }
            bool ok = !p.connected || flush(p.server, p.up, wait);
            ok = ok && flush(p.client, p.down, wait);
            if (!ok)
                endPair(p, true);
            else if (p.up.finSent && p.down.finSent)
                endPair(p, false);
        }
        pairs.remove_if([](const Pair& p) { return p.ended; });

        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listener, POLLIN, 0});
        for (const Pair& p : pairs) {
            short client = 0;
            short server = 0;
            if (p.up.reading && p.up.held < m_options.holdBytes)
                client |= POLLIN;
            if (p.down.blocked)
                client |= POLLOUT;
            if (!p.connected) {
                server |= p.connecting ? POLLOUT : 0;
            } else {
                if (p.down.reading && p.down.held < m_options.holdBytes)
                    server |= POLLIN;
                if (p.up.blocked)
                    server |= POLLOUT;
            }
            fds.push_back({client ? p.client : -1, client, 0});
            fds.push_back({server ? p.server : -1, server, 0});
        }
        const int timeout = static_cast<int>((wait + 999) / 1000);
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        std::size_t i = 2;
        for (Pair& p : pairs) {
            const short client = fds[i++].revents;
            const short server = fds[i++].revents;
            if (!p.connected && server) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(p.server, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0 || (server & (POLLERR | POLLHUP))) {
                    endPair(p, true);
                    continue;
                }
                p.connected = true;
            }
            bool ok = true;
            if (client & (POLLIN | POLLHUP | POLLERR))
                ok = readInto(p.client, p.up, p.firstDue);
            if (ok && p.connected && (server & (POLLIN | POLLHUP | POLLERR)))
                ok = readInto(p.server, p.down, 0);
            if (ok && (client & POLLERR) && !(client & POLLIN))
                ok = false;
            if (ok && (server & POLLERR) && !(server & POLLIN))
                ok = false;
            if (!ok)
                endPair(p, true);
        }
        if (fds[1].revents & POLLIN) {
            while (true) {
                const int accepted =
                    ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (accepted < 0)
                    break;
                m_accepted.fetch_add(1);
                const int on = 1;
                ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                Pair& p = pairs.emplace_back();
                p.client = accepted;
                // The kernel has accepted the client at once. Across a link
                // its SYN would reach the far side one delay later, and its
                // first byte would follow the SYN-ACK's way back and its own
                // way there: the target is connected one delay from now, and
                // no byte of the client's goes on sooner than three.
                const std::uint64_t now = NowMicros();
                p.connectAt = now + delay;
                p.firstDue = now + 3 * delay;
                p.up.refilled = p.down.refilled = now;
                p.up.tokens = p.down.tokens = burst;
            }
        }
    }
    for (Pair& p : pairs)
        endPair(p, false);
}

} // namespace relay
