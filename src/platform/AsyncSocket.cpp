#include "platform/AsyncSocket.h"

#include "platform/Assert.h"
#include "platform/HostAddress.h"
#include "platform/HostResolver.h"
#include "platform/NativeFile.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

// A non-blocking call that would block answers EAGAIN; EWOULDBLOCK is the same code here.
static_assert(EAGAIN == EWOULDBLOCK);

namespace platform {

namespace {

// Read events handled one after another for a bulk reader before the event
// loop gets its turn again.
constexpr int kBulkRounds = 4;

void SetNoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Sending a file into a socket has no flag that keeps a broken connection
// from raising SIGPIPE, which would end the program. The calling thread
// therefore blocks that signal, once, and takes back the one a broken
// connection left pending, so the failure is reported as a result instead.
void KeepBrokenPipeQuiet() {
    thread_local bool blocked = false;
    if (blocked)
        return;
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    blocked = true;
}

void DropBrokenPipeSignal() {
    const int saved = errno;
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGPIPE);
    timespec none{};
    while (::sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
    }
    errno = saved;
}

} // namespace

AsyncSocket::AsyncSocket() : m_context(std::make_unique<QObject>()) {}

AsyncSocket::~AsyncSocket() {
    // The destructor runs on the owner's thread (the socket's own Close
    // refuses other threads, and a handle must not outlive its object).
    m_owner = std::this_thread::get_id();
    AsyncSocket::Close();
    m_lookup.reset();
}

bool AsyncSocket::Create(int port, int sendBuffer) {
    Close();
    m_setupError = 0;
    m_candidates.clear();
    if (port < 0 || port > 65535) {
        m_setupError = EINVAL;
        return false;
    }
    // One socket for both families: IPv6, with IPv4 peers arriving as mapped
    // addresses. Where the machine has no IPv6, a plain IPv4 socket.
    int fd = OpenHandle(AF_INET6, port, sendBuffer);
    if (fd < 0 && (m_setupError == EAFNOSUPPORT || m_setupError == EADDRNOTAVAIL ||
                   m_setupError == EPROTONOSUPPORT)) {
        m_setupError = 0;
        fd = OpenHandle(AF_INET, port, sendBuffer);
    }
    if (fd < 0)
        return false;
    m_sendBuffer = sendBuffer;
    m_fd.store(fd);
    m_owner = std::this_thread::get_id();
    m_role = Role::Bound;
    return true;
}

int AsyncSocket::OpenHandle(int family, int port, int sendBuffer) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_setupError = errno;
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage local{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_any;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_ANY);
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0) {
        m_setupError = errno;
        ::close(fd);
        return -1;
    }
    if (sendBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    m_family = family;
    return fd;
}

bool AsyncSocket::StartListening(int backlog) {
    TOVREL_ASSERT(!IsOpen() || OnOwnerThread(),
                  "a socket starts listening on the thread that made it");
    if (m_role != Role::Bound) {
        m_setupError = EBADF;
        return false;
    }
    if (::listen(m_fd.load(), backlog) != 0) {
        m_setupError = errno;
        return false;
    }
    Watch(Role::Listening);
    return true;
}

int AsyncSocket::LargestListenQueue() {
    return SOMAXCONN;
}

bool AsyncSocket::Accept(AsyncSocket& target) {
    TOVREL_ASSERT(!IsOpen() || OnOwnerThread(), "a listening socket accepts on its own thread");
    m_acceptError = 0;
    if (m_role != Role::Listening || target.IsOpen())
        return false;
    int fd;
    do {
        fd = ::accept4(m_fd.load(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_acceptError = errno;
        return false;
    }
    return target.Attach(fd);
}

bool AsyncSocket::IsOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void AsyncSocket::PauseAccepting() {
    if (m_role != Role::Listening)
        return;
    TOVREL_ASSERT(OnOwnerThread(), "a listening socket pauses on its own thread");
    m_acceptPaused = true;
    m_read->setEnabled(false);
}

void AsyncSocket::ResumeAccepting() {
    if (m_role != Role::Listening || !m_acceptPaused)
        return;
    TOVREL_ASSERT(OnOwnerThread(), "a listening socket resumes on its own thread");
    m_acceptPaused = false;
    m_read->setEnabled(true);
}

bool AsyncSocket::StartConnect(const std::string& host, int port) {
    if (m_role != Role::Bound || port < 0 || port > 65535)
        return false;
    m_candidates.clear();
    const std::string bare = WithoutBrackets(host);
    in_addr v4{};
    if (::inet_pton(AF_INET, bare.c_str(), &v4) == 1 || IsIPv6Literal(bare)) {
        m_candidates.push_back(bare);
        m_port = port;
        ConnectNext();
        return true;
    }
    if (!m_resolver || host.empty())
        return false;
    m_lookup = m_resolver->LookupAll(
        host, [this, port](const std::vector<std::string>& found) { OnLookup(found, port); });
    if (!m_lookup)
        return false;
    m_role = Role::Resolving;
    return true;
}

void AsyncSocket::OnLookup(const std::vector<std::string>& found, int port) {
    // Only a socket that still waits hears the answer: closing it dropped
    // the lookup. The lookup itself stays until the socket closes, as its
    // answer is still running.
    if (m_role != Role::Resolving)
        return;
    m_role = Role::Bound;
    m_candidates.clear();
    for (const std::string& address : found) {
        sockaddr_storage remote{};
        socklen_t length = 0;
        if (MakeRemote(address, port, remote, length))
            m_candidates.push_back(address);
    }
    if (m_candidates.empty()) {
        m_role = Role::Closed;
        OnConnect(EHOSTUNREACH);
        return;
    }
    m_port = port;
    ConnectNext();
}

bool AsyncSocket::MakeRemote(const std::string& address, int port, sockaddr_storage& remote,
                             socklen_t& length) const {
    remote = {};
    const auto netPort = htons(static_cast<std::uint16_t>(port));
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        if (m_family == AF_INET6) {
            // An IPv4 peer through the dual-stack socket: its mapped address.
            auto* mapped = reinterpret_cast<sockaddr_in6*>(&remote);
            mapped->sin6_family = AF_INET6;
            mapped->sin6_port = netPort;
            mapped->sin6_addr.s6_addr[10] = 0xff;
            mapped->sin6_addr.s6_addr[11] = 0xff;
            std::memcpy(&mapped->sin6_addr.s6_addr[12], &v4, sizeof v4);
            length = sizeof(sockaddr_in6);
        } else {
            auto* plain = reinterpret_cast<sockaddr_in*>(&remote);
            plain->sin_family = AF_INET;
            plain->sin_port = netPort;
            plain->sin_addr = v4;
            length = sizeof(sockaddr_in);
        }
        return true;
    }
    IPv6Address v6;
    if (m_family == AF_INET6 && ParseIPv6(address, v6)) {
        auto* ip6 = reinterpret_cast<sockaddr_in6*>(&remote);
        ip6->sin6_family = AF_INET6;
        ip6->sin6_port = netPort;
        std::memcpy(&ip6->sin6_addr, v6.bytes, sizeof v6.bytes);
        ip6->sin6_scope_id = v6.scope;
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

void AsyncSocket::ConnectNext() {
    while (!m_candidates.empty()) {
        const std::string address = m_candidates.front();
        m_candidates.erase(m_candidates.begin());
        sockaddr_storage remote{};
        socklen_t length = 0;
        if (!MakeRemote(address, m_port, remote, length))
            continue;
        ConnectAddress(remote, length);
        return;
    }
    // Nothing this socket can reach (an IPv6 address without IPv6 here).
    Watch(Role::Closed);
    ReportConnect(EHOSTUNREACH);
}

bool AsyncSocket::RetryWithNextAddress() {
    if (m_candidates.empty())
        return false;
    // A socket whose connect failed cannot try again: a fresh one takes its
    // place (same family, same send buffer).
    const int family = m_family;
    const int fresh = OpenHandle(family, 0, m_sendBuffer);
    if (fresh < 0)
        return false;
    ++m_generation; // nothing more is heard of the failed handle
    if (m_read) {
        m_read->setEnabled(false);
        m_write->setEnabled(false);
    }
    ::close(m_fd.exchange(fresh));
    m_role = Role::Bound;
    ConnectNext();
    return true;
}

void AsyncSocket::ConnectAddress(const sockaddr_storage& remote, socklen_t length) {
    int fd = m_fd.load();
    SetNoDelay(fd);
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), length);
    int error = r == 0 ? 0 : errno;
    if (error == EINPROGRESS || error == EINTR) {
        Watch(Role::Connecting);
        return;
    }
    if (error != 0 && RetryWithNextAddress())
        return;
    // Finished at once, either way: the outcome still arrives as an event.
    Watch(error == 0 ? Role::Connected : Role::Closed);
    ReportConnect(error);
}

void AsyncSocket::ReportConnect(int error) {
    unsigned generation = m_generation;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, generation, error] {
            if (generation == m_generation)
                OnConnect(error);
        },
        Qt::QueuedConnection);
}

int AsyncSocket::Send(const void* data, std::size_t length) {
    int fd = m_fd.load();
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        n = ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

AsyncSocket::FileSend AsyncSocket::SendFile(const NativeFile& file, std::int64_t offset,
                                            std::size_t count, std::size_t& sent) {
    sent = 0;
    const int fd = m_fd.load();
    const int in = file.Handle();
    if (in < 0 || offset < 0)
        return FileSend::FileFailed;
    if (fd < 0)
        return FileSend::WouldBlock; // WaitWritable reports the closed socket
    if (count == 0)
        return FileSend::EndOfFile;
    KeepBrokenPipeQuiet();
    auto position = static_cast<off_t>(offset);
    ssize_t n;
    do {
        n = ::sendfile(fd, in, &position, count);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        sent = static_cast<std::size_t>(n);
        return FileSend::Sent;
    }
    if (n == 0)
        return FileSend::EndOfFile;
    if (errno == EPIPE)
        DropBrokenPipeSignal();
    switch (errno) {
    case EAGAIN:
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN:
        return FileSend::WouldBlock;
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
        break; // a file the kernel cannot send from: copy it through a buffer
    default:
        return FileSend::FileFailed;
    }
    char buffer[65536];
    ssize_t got;
    do {
        got = ::pread(in, buffer, std::min(count, sizeof buffer), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return FileSend::FileFailed;
    if (got == 0)
        return FileSend::EndOfFile;
    int taken = Send(buffer, static_cast<std::size_t>(got));
    if (taken <= 0)
        return FileSend::WouldBlock;
    sent = static_cast<std::size_t>(taken);
    return FileSend::Sent;
}

int AsyncSocket::Receive(void* buffer, std::size_t size) {
    int fd = m_fd.load();
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        n = ::recv(fd, buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    m_lastReadFull = m_bulkReads && size > 0 && n == static_cast<ssize_t>(size);
    return n < 0 ? -1 : static_cast<int>(n);
}

AsyncSocket::WriteWait AsyncSocket::WaitWritable(int ms) const {
    int fd = m_fd.load();
    if (fd < 0)
        return WriteWait::Broken;
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return WriteWait::Broken;
    return r > 0 ? WriteWait::Ready : WriteWait::Timeout;
}

int AsyncSocket::UnacknowledgedBytes() const {
    int fd = m_fd.load();
    if (fd < 0)
        return -1;
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

void AsyncSocket::Close() {
    int fd = m_fd.load();
    if (fd < 0)
        return;
    TOVREL_ASSERT(OnOwnerThread(), "a socket is closed on the thread that opened it");
    if (!OnOwnerThread())
        return;
    Unwatch();
    m_fd.store(-1);
    ::close(fd);
}

bool AsyncSocket::GetPeerName(std::string& host, int& port) const {
    sockaddr_storage remote{};
    socklen_t length = sizeof remote;
    int fd = m_fd.load();
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0)
        return false;
    return AddressText(remote, host, port);
}

bool AsyncSocket::AddressText(const sockaddr_storage& address, std::string& host, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            // An IPv4 peer of the dual-stack socket reads as it always did.
            in_addr v4{};
            std::memcpy(&v4, &v6.sin6_addr.s6_addr[12], sizeof v4);
            ::inet_ntop(AF_INET, &v4, text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        }
        port = ntohs(v6.sin6_port);
    } else {
        return false;
    }
    host = text;
    return true;
}

int AsyncSocket::LocalPort() const {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    int fd = m_fd.load();
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    std::string host;
    int port = -1;
    return AddressText(local, host, port) ? port : -1;
}

int AsyncSocket::Detach() {
    int fd = m_fd.load();
    if (fd < 0)
        return -1;
    TOVREL_ASSERT(OnOwnerThread(), "a socket gives up its handle on the thread that opened it");
    Unwatch();
    m_fd.store(-1);
    return fd;
}

bool AsyncSocket::Attach(int handle) {
    if (handle < 0)
        return false;
    // Only a handle really held is closed first: the owner's own closing
    // (for a transfer: its end) is no part of taking a new connection.
    if (IsOpen())
        Close();
    m_fd.store(handle);
    m_owner = std::this_thread::get_id();
    SetNoDelay(handle);
    Watch(Role::Connected);
    return true;
}

void AsyncSocket::OnAccept(int) {}
void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnClose(int) {}

void AsyncSocket::Watch(Role role) {
    m_role = role;
    m_acceptPaused = false;
    m_lastReadFull = false;
    int fd = m_fd.load();
    if (!m_read) {
        m_read = new QSocketNotifier(fd, QSocketNotifier::Read, m_context.get());
        m_write = new QSocketNotifier(fd, QSocketNotifier::Write, m_context.get());
        QObject::connect(m_read, &QSocketNotifier::activated, m_context.get(),
                         [this] { ReadReady(); });
        QObject::connect(m_write, &QSocketNotifier::activated, m_context.get(),
                         [this] { WriteReady(); });
    }
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    m_read->setSocket(fd);
    m_write->setSocket(fd);
    m_read->setEnabled(role == Role::Listening || role == Role::Connected);
    m_write->setEnabled(role == Role::Connecting);
}

void AsyncSocket::Unwatch() {
    ++m_generation;
    m_role = Role::Closed;
    m_acceptPaused = false;
    m_lookup.reset(); // its answer, should it still come, is dropped
    if (m_read) {
        m_read->setEnabled(false);
        m_write->setEnabled(false);
    }
}

void AsyncSocket::ReadReady() {
    if (m_role == Role::Listening) {
        OnAccept(0);
        return;
    }
    if (m_role != Role::Connected)
        return;
    if (m_lastReadFull) {
        // Bytes are all but sure to wait: read without looking first, and
        // go on with the next read events while each read fills its buffer,
        // a few at a time so other connections get their turn. Had the
        // stream ended instead, the next event finds that end.
        QPointer<QObject> alive(m_context.get());
        for (int round = 0; round < kBulkRounds && m_lastReadFull; ++round) {
            m_lastReadFull = false;
            OnReceive(0);
            if (!alive || m_role != Role::Connected)
                return;
        }
        return;
    }
    char probe;
    ssize_t n = ::recv(m_fd.load(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        OnReceive(0);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    int error = n == 0 ? 0 : errno;
    m_read->setEnabled(false); // the end of the stream is reported once
    OnClose(error);
}

void AsyncSocket::WriteReady() {
    if (m_role != Role::Connecting)
        return;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd.load(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        Watch(Role::Connected);
    } else if (RetryWithNextAddress()) {
        return; // the name's next address is being tried
    } else {
        m_write->setEnabled(false);
        m_role = Role::Closed;
    }
    OnConnect(error);
}

} // namespace platform
