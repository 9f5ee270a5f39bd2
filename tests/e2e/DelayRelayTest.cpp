// The delay relay of the tests and benchmarks (support/DelayRelay.h), between
// plain loopback sockets: what goes in comes out whole, in order, with the
// FIN after the last byte, never sooner than the delay; a reset on one side
// ends both. The clock only bounds the delay from below; how fast a paced
// relay runs is a benchmark's figure (scripts/bench --only delay).
#include "support/DelayRelay.h"
#include "support/TempFolder.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// A listening socket on 127.0.0.1 and a port the system chooses.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Listener() {
        sockaddr_in a = Loopback(0);
        socklen_t n = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 64) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // The next connection, or -1 after 10 s.
    int Accept() const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// What a socket reads until its peer's FIN, a reset or 30 s; when the first
// byte came; and how it ended: 0 at a FIN, else the error (ETIMEDOUT when the
// time ran out).
struct Reading {
    std::string bytes;
    Clock::time_point first{};
    int end = ETIMEDOUT;
};

Reading ReadToEnd(int fd) {
    Reading r;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    char buffer[65536];
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            r.end = n == 0 ? 0 : errno;
            return r;
        }
        if (r.bytes.empty())
            r.first = Clock::now();
        r.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return r;
}

std::int64_t Millis(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

} // namespace

TEST(DelayRelay, CarriesEveryConnectionWholeInOrderAndNoSoonerThanTheDelay) {
    struct Case {
        const char* what;
        std::uint32_t oneWayMs;
        std::int64_t bytesPerSecond;
        std::size_t upBytes;
        std::size_t downBytes;
        int connections;
    } cases[] = {
        {"a few bytes each way", 100, 0, 7, 5, 1},
        {"3 MB up, 1 MB down, on three connections at once", 50, 0, 3000000, 1000000, 3},
        {"paced at 4 MB/s", 20, 4000000, 400000, 100000, 2},
        {"nothing before the FIN", 30, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listener target;
        ASSERT_GT(target.port, 0);
        relay::DelayRelay relay({target.port, c.oneWayMs, c.bytesPerSecond});
        ASSERT_TRUE(relay.Started());
        struct Link {
            Clock::time_point opened;
            int client = -1;
            int server = -1;
            std::string up;
            std::string down;
        };
        std::vector<Link> links(static_cast<std::size_t>(c.connections));
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& l = links[i];
            l.up = TestBytes(c.upBytes, static_cast<unsigned>(40 + i));
            l.down = TestBytes(c.downBytes, static_cast<unsigned>(50 + i));
            l.opened = Clock::now();
            l.client = Connect(relay.Port());
            ASSERT_GE(l.client, 0);
            l.server = target.Accept();
            ASSERT_GE(l.server, 0) << "the relay connects to its target for each connection";
        }
        // Up: each client sends its bytes and its FIN; its server reads them
        // all, then the FIN.
        const auto sent = Clock::now();
        for (Link& l : links) {
            ASSERT_TRUE(SendAll(l.client, l.up));
            ::shutdown(l.client, SHUT_WR);
        }
        for (Link& l : links) {
            const Reading r = ReadToEnd(l.server);
            EXPECT_EQ(r.end, 0) << "the FIN follows the bytes";
            EXPECT_TRUE(r.bytes == l.up) << r.bytes.size() << " of " << l.up.size();
            if (!l.up.empty()) {
                EXPECT_GE(Millis(r.first - sent), c.oneWayMs);
                // A new connection's first byte: the handshake's round trip
                // and its own way.
                EXPECT_GE(Millis(r.first - l.opened), 3 * c.oneWayMs);
            }
        }
        // Down, on the half-closed connections: the same the other way.
        const auto answered = Clock::now();
        for (Link& l : links) {
            ASSERT_TRUE(SendAll(l.server, l.down));
            ::shutdown(l.server, SHUT_WR);
        }
        for (Link& l : links) {
            const Reading r = ReadToEnd(l.client);
            EXPECT_EQ(r.end, 0);
            EXPECT_TRUE(r.bytes == l.down) << r.bytes.size() << " of " << l.down.size();
            if (!l.down.empty()) {
                EXPECT_GE(Millis(r.first - answered), c.oneWayMs);
            }
        }
        for (Link& l : links) {
            ::close(l.client);
            ::close(l.server);
        }
        EXPECT_EQ(relay.Accepted(), c.connections);
    }
}

TEST(DelayRelay, AResetOnEitherSideEndsBoth) {
    for (const bool clientResets : {true, false}) {
        SCOPED_TRACE(clientResets ? "the client resets" : "the target resets");
        Listener target;
        relay::DelayRelay relay({target.port, 50, 0});
        ASSERT_TRUE(relay.Started());
        const int client = Connect(relay.Port());
        ASSERT_GE(client, 0);
        const int server = target.Accept();
        ASSERT_GE(server, 0);
        // Bytes on their way when the other side resets are dropped with it.
        ASSERT_TRUE(SendAll(clientResets ? server : client, TestBytes(10000, 60)));
        const int resetting = clientResets ? client : server;
        const int other = clientResets ? server : client;
        linger hard{1, 0};
        ::setsockopt(resetting, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(resetting);
        const Reading r = ReadToEnd(other);
        EXPECT_EQ(r.end, ECONNRESET) << "the other side is reset too, not closed in order";
        ::close(other);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (relay.Ended() < 1 && Clock::now() < deadline)
            ::usleep(10000);
        EXPECT_EQ(relay.Ended(), 1);
    }
}

TEST(DelayRelay, ATargetThatRefusesResetsTheClient) {
    int closedPort = 0;
    {
        Listener gone; // its port, free again once it is closed
        closedPort = gone.port;
    }
    relay::DelayRelay relay({closedPort, 20, 0});
    ASSERT_TRUE(relay.Started());
    const int client = Connect(relay.Port());
    ASSERT_GE(client, 0);
    const Reading r = ReadToEnd(client);
    EXPECT_EQ(r.end, ECONNRESET);
    EXPECT_TRUE(r.bytes.empty());
    ::close(client);
}
