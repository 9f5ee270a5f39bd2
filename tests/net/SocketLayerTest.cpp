// The socket layer over real loopback sockets.
#include "net/CConnectSock.h"
#include "platform/HostResolver.h"
#include "platform/NativeFile.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads one text per read event, as every message connection does.
class TextReader : public CConnectSock {
public:
    // One entry per read event, in the order they arrive.
    std::vector<std::string> texts;

protected:
    // ReceiveText takes at most 1024 bytes per call, so a longer text spreads over several events.
    void OnReceive(int) override { texts.push_back(ReceiveText()); }
};

// Reads a byte stream in buffers of 1000 bytes, as a data connection does.
class BulkReader : public CConnectSock {
public:
    BulkReader() { SetBulkReads(true); }
    std::string bytes;
    // Reads that returned no byte; at most one is allowed, the read that meets the end of the
    // stream.
    int emptyReads = 0;
    // Close reports received; the stream's end must give exactly one.
    int closes = 0;

protected:
    // A result of 0 or less is the end or a failure, not data, so it is counted instead of
    // appended.
    void OnReceive(int) override {
        char buffer[1000];
        int n = ReceiveBytes(buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else
            ++emptyReads;
    }
    // Closes its own side when the peer's close is reported, so IsOpen is false afterwards.
    void OnClose(int) override {
        ++closes;
        Close();
    }
};

} // namespace

// connectError becomes 0 once the client's connect succeeds, and the acceptor keeps each accepted
// connection in raw. At the end, GetPeerName on the accepted side must give the client's loopback
// address and the client's own local port.
TEST(SocketLayer, ListenAcceptConnectAndExchangeBytes) {
    Acceptor acceptor;
    RawPeer client;
    ASSERT_TRUE(client.ConnectLoopback(acceptor.Port()));
    ASSERT_TRUE(WaitUntil([&] { return client.connectError == 0 && acceptor.raw.size() == 1; }));
    ASSERT_TRUE(client.SendString("hello"));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw[0]->received == "hello"; }));
    ASSERT_TRUE(acceptor.raw[0]->SendString("back"));
    ASSERT_TRUE(WaitUntil([&] { return client.received == "back"; }));
    std::string host;
    int port = 0;
    ASSERT_TRUE(acceptor.raw[0]->GetPeerName(host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, client.LocalPort());
}

TEST(SocketLayer, RawOperationsOnAClosedSocketRefuse) {
    // A socket that was never opened refuses every raw operation with -1, false or an empty text,
    // and Close on it is allowed.
    CConnectSock never;
    char buffer[8];
    EXPECT_EQ(never.SendBytes("x", 1), -1);
    EXPECT_EQ(never.ReceiveBytes(buffer, 8), -1);
    EXPECT_FALSE(never.SendText("x"));
    EXPECT_EQ(never.ReceiveText(), "");
    EXPECT_FALSE(never.IsOpen());
    never.Close();
}

TEST(SocketLayerDeathTest, ClosingFromAnotherThreadIsAFaultTheChecksCatch) {
    // Debug and sanitizer builds stop the program; elsewhere the call does
    // nothing and the socket stays open for its own thread.
    auto closeFromAnotherThread = [] {
        CAsyncSocketPlus sock;
        if (!sock.OpenSocket(1, 0))
            return false;
        // Joined before IsOpen is read, so the close attempt has finished.
        std::thread([&] { sock.Close(); }).join();
        return sock.IsOpen();
    };
#ifdef TOVREL_ASSERTS
    // The threadsafe style runs the death statement in a freshly started copy of the program, the
    // style gtest asks for when the statement starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(closeFromAnotherThread(), "closed on the thread that opened it");
#else
    EXPECT_TRUE(closeFromAnotherThread());
#endif
}

TEST(SocketLayer, ConnectingToAClosedPortReportsAnError) {
    int port;
    {
        // As before, destroying the acceptor leaves a port with no listener.
        Acceptor gone;
        port = gone.Port();
    }
    RawPeer client;
    // The refusal is not known when connecting starts; connectError stays -1 until an outcome and
    // then turns positive.
    ASSERT_TRUE(client.ConnectLoopback(port)) << "the outcome comes later";
    ASSERT_TRUE(WaitUntil([&] { return client.connectError > 0; }));
}

TEST(SocketLayer, AnUnresolvableNameFailsAtOnce) {
    // With no resolver set, a name that can't be looked up and an empty name both make ConnectTo
    // return false right away.
    RawPeer client;
    ASSERT_TRUE(client.OpenSocket(1, 0));
    EXPECT_FALSE(client.ConnectTo("no-such-host.invalid", 100));
    EXPECT_FALSE(client.ConnectTo("", 100));
}

TEST(SocketLayer, ANameConnectsWhenItsLookupAnswers) {
    Acceptor acceptor;
    platform::ManualResolver resolver;
    resolver.Add("peer.example", "127.0.0.1");
    // Hold keeps every lookup unanswered until Release, so the pending state can be seen.
    resolver.Hold(true);
    RawPeer client;
    client.SetResolver(&resolver);
    ASSERT_TRUE(client.OpenSocket(1, 0));
    ASSERT_TRUE(client.ConnectTo("peer.example", acceptor.Port()));
    EXPECT_TRUE(client.IsResolving());
    PumpEvents(30);
    EXPECT_EQ(client.connectError, -1) << "nothing happens while the lookup is pending";
    // Exactly one lookup waits, the one for peer.example.
    EXPECT_EQ(resolver.CountPending(), 1);
    // Once answered, the connect proceeds to the acceptor and the socket leaves the resolving
    // state.
    resolver.Release();
    ASSERT_TRUE(WaitUntil([&] { return client.connectError == 0 && acceptor.raw.size() == 1; }));
    EXPECT_FALSE(client.IsResolving());
    ASSERT_TRUE(client.SendString("hello"));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw[0]->received == "hello"; }));
}

TEST(SocketLayer, ANameWithoutAnAddressIsAFailedConnect) {
    platform::ManualResolver resolver; // knows no name
    RawPeer client;
    client.SetResolver(&resolver);
    ASSERT_TRUE(client.OpenSocket(1, 0));
    ASSERT_TRUE(client.ConnectTo("nowhere.example", 100)) << "the answer comes later";
    // The lookup answers with no address, which ends as a positive connectError and leaves no
    // lookup pending.
    ASSERT_TRUE(WaitUntil([&] { return client.connectError > 0; }));
    EXPECT_EQ(resolver.CountPending(), 0);
}

// A late answer finds nothing to act on: neither a socket closed (and even
// reopened for another connect) nor one destroyed while its lookup ran.
TEST(SocketLayer, ALateAnswerLeavesAClosedOrDestroyedSocketAlone) {
    // Three sockets each start a held lookup and are then closed, destroyed or reopened before the
    // answer; the pending count must drop to 0 for all three.
    Acceptor acceptor;
    platform::ManualResolver resolver;
    resolver.Add("peer.example", "127.0.0.1");
    resolver.Hold(true);
    RawPeer closed;
    closed.SetResolver(&resolver);
    ASSERT_TRUE(closed.OpenSocket(1, 0));
    ASSERT_TRUE(closed.ConnectTo("peer.example", acceptor.Port()));
    // Closing ends the resolving state at once.
    closed.Close();
    EXPECT_FALSE(closed.IsResolving());
    auto destroyed = std::make_unique<RawPeer>();
    destroyed->SetResolver(&resolver);
    ASSERT_TRUE(destroyed->OpenSocket(1, 0));
    ASSERT_TRUE(destroyed->ConnectTo("peer.example", acceptor.Port()));
    // Destroying the socket while its lookup waits must leave nothing that a later answer would
    // reach.
    destroyed.reset();
    RawPeer reopened;
    reopened.SetResolver(&resolver);
    ASSERT_TRUE(reopened.OpenSocket(1, 0));
    ASSERT_TRUE(reopened.ConnectTo("peer.example", acceptor.Port()));
    ASSERT_TRUE(reopened.OpenSocket(1, 0)); // a new socket: the old lookup is dropped
    EXPECT_EQ(resolver.CountPending(), 0);

    // The released answers find no socket to act on: none connects, reports an error or reopens.
    resolver.Release();
    PumpEvents(50);
    EXPECT_EQ(closed.connectError, -1);
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(reopened.connectError, -1);
    EXPECT_TRUE(reopened.IsOpen()) << "bound, not connected by the old answer";
    EXPECT_TRUE(acceptor.raw.empty()) << "no connection was made";
}

TEST(SocketLayer, ListeningOnAPortInUseFailsAndStaysClosed) {
    // first already listens on its port, so second's Listen there fails, yet the port asked for is
    // still reported.
    Acceptor first;
    CListenSock second;
    EXPECT_FALSE(second.Listen(first.Port()));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetListenPort(), first.Port());
}

TEST(SocketLayer, AcceptIntoAnOpenTargetLeavesTheConnectionWaiting) {
    // busy is opened before any accept, so AcceptInto it fails; the first three notifications are
    // refused that way and the fourth accepts into taken.
    Acceptor acceptor;
    RawPeer busy;
    ASSERT_TRUE(busy.OpenSocket(1, 0));
    int refused = 0;
    RawPeer taken;
    // The acceptor's own handling is switched off while target takes the notifications.
    acceptor.onAccept = nullptr;
    struct Target : CEngineNotify {
        RawPeer* busy;
        RawPeer* taken;
        int* refused;
        void OnListenAccept(CListenSock& l) override {
            // A refused accept leaves the connection queued, so the listener reports it again and
            // target is called once more.
            if (*refused < 3) {
                if (!l.AcceptInto(*busy))
                    ++*refused;
                return;
            }
            l.AcceptInto(*taken);
        }
        // The remaining notifications are not used here and do nothing or answer false.
        bool OnListenJudge(CListenJudge&, const std::string&) override { return false; }
        void OnSockConnect(CCtrlMsgSock&, std::uint32_t) override {}
        void OnUpFileRequest(CCtrlMsgSock&, const std::string&) override {}
    } target;
    target.busy = &busy;
    target.taken = &taken;
    target.refused = &refused;
    acceptor.Listener().SetNotify(&target);
    RawPeer client;
    ASSERT_TRUE(client.ConnectLoopback(acceptor.Port()));
    // taken opens only after three refusals, and the client's bytes reach it, so the queued
    // connection was kept throughout.
    ASSERT_TRUE(WaitUntil([&] { return taken.IsOpen(); }));
    EXPECT_EQ(refused, 3);
    ASSERT_TRUE(client.SendString("still the same connection"));
    ASSERT_TRUE(WaitUntil([&] { return taken.received == "still the same connection"; }));
    // Notifications go back to the acceptor before target, declared after it, is destroyed at the
    // end of the scope.
    acceptor.Listener().SetNotify(&acceptor);
}

TEST(SocketLayer, ATextOf1500BytesArrivesAs1024AndTheRest) {
    Acceptor acceptor;
    TextReader reader;
    // The accepted handle goes to the reader, so its OnReceive sees the data.
    acceptor.onAccept = [&](int handle) { reader.Attach(handle); };
    RawPeer client;
    ASSERT_TRUE(client.ConnectLoopback(acceptor.Port()));
    ASSERT_TRUE(WaitUntil([&] { return reader.IsOpen() && client.connectError == 0; }));
    // 1500 bytes arrive as two texts: 1024 from the first read event and the remaining 476 from
    // the next.
    ASSERT_TRUE(client.SendString(std::string(1500, 'x')));
    ASSERT_TRUE(WaitUntil([&] { return reader.texts.size() == 2; }));
    EXPECT_EQ(reader.texts[0], std::string(1024, 'x'));
    EXPECT_EQ(reader.texts[1], std::string(476, 'x'));
}

TEST(SocketLayer, ThePeersCloseIsReportedOnceAndNothingFollows) {
    Acceptor acceptor;
    RawPeer client;
    ASSERT_TRUE(client.ConnectLoopback(acceptor.Port()));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw.size() == 1 && client.connectError == 0; }));
    // Closing the accepted side makes the client see the peer's close; after that the client is
    // closed and refuses to send.
    acceptor.raw[0]->Close();
    ASSERT_TRUE(WaitUntil([&] { return client.closedByPeer; }));
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.SendBytes("x", 1), -1);
}

// A stream that ends on a buffer boundary is met by a read without the look
// first; its end must still be reported once, after every byte.
TEST(SocketLayer, BulkReadsDeliverEveryByteAndTheEndOnce) {
    // 3000 and 1000 end on a 1000-byte buffer boundary, 2500 ends inside a buffer, and 0 sends
    // nothing before the close. With 3000, three full buffers are read and a further read meets
    // the end, the one empty read allowed.
    for (std::size_t length : {3000u, 2500u, 1000u, 0u}) {
        SCOPED_TRACE(length);
        Acceptor acceptor;
        BulkReader reader;
        acceptor.onAccept = [&](int handle) { reader.Attach(handle); };
        RawPeer client;
        ASSERT_TRUE(client.ConnectLoopback(acceptor.Port()));
        ASSERT_TRUE(WaitUntil([&] { return reader.IsOpen() && client.connectError == 0; }));
        std::string sent;
        // A repeating a to z pattern, so a lost or reordered byte changes the string.
        for (std::size_t i = 0; i < length; ++i)
            sent += static_cast<char>('a' + i % 26);
        if (!sent.empty()) {
            ASSERT_TRUE(client.SendString(sent));
        }
        client.Close();
        ASSERT_TRUE(WaitUntil([&] { return reader.closes > 0; }));
        // Events after the first close report would show up as a second close or as more empty
        // reads.
        PumpEvents(50);
        EXPECT_EQ(reader.bytes, sent);
        EXPECT_EQ(reader.closes, 1);
        EXPECT_LE(reader.emptyReads, 1); // only the read that met the end
        EXPECT_FALSE(reader.IsOpen());
    }
}

// A file's bytes go from the file into the socket; the file's own position
// stays where it was.
TEST(SocketLayer, AFileIsSentFromItsOffsetUpToItsEnd) {
    // 300000 bytes are written; bytes 1000 up to 200999 are sent, 200000 in all.
    TempFolder dir;
    std::string content;
    // Steps of 7 modulo 26 give a pattern in which a byte out of place changes the compared
    // string.
    for (int i = 0; i < 300000; ++i)
        content += static_cast<char>('a' + i * 7 % 26);
    WriteBytes(dir / "source", content);
    platform::NativeFile file;
    ASSERT_TRUE(file.Open(dir / "source", platform::NativeFile::Mode::Read));
    Acceptor acceptor;
    RawPeer client;
    ASSERT_TRUE(client.ConnectLoopback(acceptor.Port()));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw.size() == 1 && client.connectError == 0; }));
    RawPeer& sender = *acceptor.raw[0];

    std::int64_t offset = 1000;
    std::size_t sent = 0;
    using Result = platform::AsyncSocket::FileSend;
    // A Sent result reports in sent how many bytes went out, which moves offset forward;
    // WouldBlock means the socket buffer is full. The 1000-round limit ends the loop if it stops
    // advancing.
    for (int round = 0; round < 1000 && offset < 201000; ++round) {
        Result r = sender.SendFile(file, offset, static_cast<std::size_t>(201000 - offset), sent);
        if (r == Result::Sent) {
            offset += static_cast<std::int64_t>(sent);
            continue;
        }
        ASSERT_EQ(r, Result::WouldBlock);
        // After WouldBlock the socket must not be broken, and the client must have received every
        // byte sent so far before the next round, so the buffer has room again.
        ASSERT_NE(sender.WaitWritable(100), platform::AsyncSocket::WriteWait::Broken);
        // The reader empties the connection.
        ASSERT_TRUE(WaitUntil(
            [&] { return static_cast<std::int64_t>(client.received.size()) == offset - 1000; }));
    }
    ASSERT_EQ(offset, 201000);
    ASSERT_TRUE(WaitUntil([&] { return client.received.size() == 200000; }));
    EXPECT_EQ(client.received, content.substr(1000, 200000));
    char first = 0;
    // Reading one byte still gives the file's first byte, so SendFile read from the offset without
    // moving the file's own position.
    EXPECT_EQ(file.Read(&first, 1), 1);
    EXPECT_EQ(first, content[0]) << "the file's own position is untouched";

    // An offset at the file's end (300000) or past it gives EndOfFile; a closed file gives
    // FileFailed with sent set to 0.
    EXPECT_EQ(sender.SendFile(file, 300000, 10, sent), Result::EndOfFile);
    EXPECT_EQ(sender.SendFile(file, 400000, 10, sent), Result::EndOfFile);
    file.Close();
    EXPECT_EQ(sender.SendFile(file, 0, 10, sent), Result::FileFailed);
    EXPECT_EQ(sent, 0u);
}

// A connection the peer dropped makes the send fail, as a result: the program
// goes on (no signal ends it) and the socket reports itself broken.
TEST(SocketLayer, SendingAFileIntoADroppedConnectionIsAResult) {
    // After the client closes, the loop stops once WaitWritable reports the socket broken, or
    // after 100 rounds; broken must end up true.
    TempFolder dir;
    WriteBytes(dir / "source", std::string(100000, 'z'));
    platform::NativeFile file;
    ASSERT_TRUE(file.Open(dir / "source", platform::NativeFile::Mode::Read));
    Acceptor acceptor;
    RawPeer client;
    ASSERT_TRUE(client.ConnectLoopback(acceptor.Port()));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw.size() == 1 && client.connectError == 0; }));
    RawPeer& sender = *acceptor.raw[0];
    client.Close();
    using Result = platform::AsyncSocket::FileSend;
    bool broken = false;
    std::size_t sent = 0;
    // Off the engine thread, as the sending threads do.
    std::thread([&] {
        for (int round = 0; round < 100 && !broken; ++round) {
            // Each round resends from offset 0; only a WouldBlock is followed by the wait that
            // tells whether the socket is broken.
            Result r = sender.SendFile(file, 0, 100000, sent);
            if (r == Result::WouldBlock)
                broken = sender.WaitWritable(100) == platform::AsyncSocket::WriteWait::Broken;
        }
    }).join();
    EXPECT_TRUE(broken);
}

// A burst of nodes connecting at once waits in the system's queue instead of
// being dropped: the listener asks for the longest queue granted.
TEST(SocketLayer, AListenerAsksForTheLongestQueueOfWaitingConnections) {
    // Listen(0) takes a port the system chooses; Detach hands the handle out, so the test closes
    // it itself.
    CListenSock listener;
    ASSERT_TRUE(listener.Listen(0));
    const int handle = listener.Detach();
    ASSERT_GE(handle, 0);
    tcp_info info{};
    socklen_t length = sizeof info;
    // TCP_INFO is read from the listening socket itself.
    ASSERT_EQ(::getsockopt(handle, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
    ::close(handle);
    // For a listening socket the system reports its queue's length here: what
    // was asked for, within the system's own limit.
    int systemLimit = 0;
    // somaxconn caps every listen queue, so the expected length is the smaller of the length asked
    // for and this limit.
    std::ifstream("/proc/sys/net/core/somaxconn") >> systemLimit;
    EXPECT_EQ(static_cast<int>(info.tcpi_sacked),
              std::min(platform::AsyncSocket::LargestListenQueue(), systemLimit));
    EXPECT_GE(platform::AsyncSocket::LargestListenQueue(), 128);
}

namespace {

// An IPv4-only listener made with the system's calls alone, on 127.0.0.1
// and a port the system chooses: nothing listens on that port over IPv6.
class PlainIPv4Listener {
public:
    PlainIPv4Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return;
        m_port = ntohs(local.sin_port);
    }
    // Closes only a socket that was created.
    ~PlainIPv4Listener() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PlainIPv4Listener(const PlainIPv4Listener&) = delete;
    PlainIPv4Listener& operator=(const PlainIPv4Listener&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Tries to bind an IPv6 socket to ::1; the IPv6 tests are skipped when that fails.
bool HasIPv6Loopback() {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// One listening socket: IPv6 peers, peers of this program connecting over
// IPv4, and a client that only knows IPv4 all reach it, and each is named as
// it connected.
TEST(SocketLayer, OneListenerServesIPv6AndIPv4Peers) {
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    Acceptor acceptor;
    struct Case {
        const char* connectTo;
        const char* seenAs;
    };
    const Case cases[] = {{"::1", "::1"}, {"[::1]", "::1"}, {"127.0.0.1", "127.0.0.1"}};
    std::vector<std::unique_ptr<RawPeer>> clients;
    for (const Case& c : cases) {
        clients.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(clients.back()->OpenSocket(1, 0));
        ASSERT_TRUE(clients.back()->ConnectTo(c.connectTo, acceptor.Port())) << c.connectTo;
        // Each client waits for its own connect and for one accepted connection per client so far.
        ASSERT_TRUE(WaitUntil([&] {
            return clients.back()->connectError == 0 && acceptor.raw.size() == clients.size();
        })) << c.connectTo;
        std::string host;
        int port = 0;
        ASSERT_TRUE(acceptor.raw.back()->GetPeerName(host, port));
        EXPECT_EQ(host, c.seenAs) << c.connectTo;
        EXPECT_EQ(port, clients.back()->LocalPort()) << c.connectTo;
        ASSERT_TRUE(clients.back()->GetPeerName(host, port));
        EXPECT_EQ(host, c.seenAs) << c.connectTo;
    }
    // A client with a plain IPv4 socket.
    const int plain = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(plain, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(static_cast<std::uint16_t>(acceptor.Port()));
    // This socket bypasses the layer entirely; MSG_NOSIGNAL keeps a failed send from raising a
    // signal.
    ASSERT_EQ(::connect(plain, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
    ASSERT_EQ(::send(plain, "v4", 2, MSG_NOSIGNAL), 2);
    // It is the fourth accepted connection, after the three cases.
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw.size() == 4; }));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.raw.back()->received == "v4"; }));
    std::string host;
    int port = 0;
    ASSERT_TRUE(acceptor.raw.back()->GetPeerName(host, port));
    EXPECT_EQ(host, "127.0.0.1");
    ::close(plain);
}

// A name with an IPv6 and an IPv4 address: where the first refuses, the
// second is tried; where every address refuses, the connect fails.
TEST(SocketLayer, ANameWithBothFamiliesTriesEachAddressInTurn) {
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    // onlyV4 listens over IPv4 alone, so ::1 on its port is refused.
    PlainIPv4Listener onlyV4;
    ASSERT_GT(onlyV4.Port(), 0);
    platform::ManualResolver resolver;
    // No Hold is set, so these lookups answer without a Release.
    resolver.Add("both.example", std::vector<std::string>{"::1", "127.0.0.1"});
    resolver.Add("v6only.example", std::vector<std::string>{"::1"});
    RawPeer client;
    client.SetResolver(&resolver);
    ASSERT_TRUE(client.OpenSocket(1, 0));
    ASSERT_TRUE(client.ConnectTo("both.example", onlyV4.Port()));
    // connectError stays -1 while connecting; the wait ends at the first outcome, which must be
    // success through the second address.
    ASSERT_TRUE(WaitUntil([&] { return client.connectError >= 0; }));
    EXPECT_EQ(client.connectError, 0) << "the IPv4 address answered";
    std::string host;
    int port = 0;
    ASSERT_TRUE(client.GetPeerName(host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, onlyV4.Port());

    RawPeer refused;
    refused.SetResolver(&resolver);
    ASSERT_TRUE(refused.OpenSocket(1, 0));
    // With ::1 as the only address, its refusal is the final outcome and the system's refusal code
    // is reported.
    ASSERT_TRUE(refused.ConnectTo("v6only.example", onlyV4.Port()));
    ASSERT_TRUE(WaitUntil([&] { return refused.connectError >= 0; }));
    EXPECT_EQ(refused.connectError, ECONNREFUSED);
}
