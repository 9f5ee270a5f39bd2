#pragma once
// A non-blocking TCP socket for IPv6 and IPv4 alike whose readiness arrives as calls on the
// thread that opened it (the engine thread), through that thread's Qt event
// loop:
//   OnAccept   a listening socket has a connection waiting;
//   OnConnect  a connect finished (error 0) or failed (an errno value);
//   OnReceive  bytes can be read;
//   OnClose    the peer closed the connection (0) or it broke (an errno value).
// A closed socket delivers nothing more, and an event never comes twice for
// the same readiness without the handler having had a chance to act.
//
// A read event looks at the stream first (one byte, peeked) to tell bytes
// from its end, so OnReceive always has bytes to read. A socket that carries
// a stream of bytes may ask for bulk reads (SetBulkReads): after a read that
// filled the reader's whole buffer, more bytes are almost certainly waiting,
// and the next event goes to OnReceive without the look, at once and without
// a round through the event loop, a few times in a row. Should that read
// meet the end of the stream instead (Receive returns 0), the event after it
// looks and reports OnClose. This saves a system call for every read of a
// busy transfer.
//
// A host given by name is looked up through the resolver set with
// SetResolver, off the engine thread; the connect goes on when the answer
// comes, and a lookup that finds nothing ends as a failed connect (OnConnect
// with EHOSTUNREACH). A socket closed meanwhile never hears of the answer.
// Without a resolver only dotted addresses connect.
//
// The socket is an IPv6 one that also carries IPv4 (IPv4 peers appear as
// mapped addresses inside, and as dotted addresses to the caller), so one
// listening socket serves both families; on a machine without IPv6 it is a
// plain IPv4 socket. A name with several addresses is tried address after
// address, in the resolver's order, until one connects; OnConnect reports the
// last failure when none does.
//
// Every connection gets TCP_NODELAY: all of them carry messages, and each
// message must leave as its own segment.
//
// A file's bytes can be sent straight from the file (SendFile): the kernel
// moves them from the page cache into the socket, never through this process.
//
// Send, SendFile, IsOpen, WaitWritable and UnacknowledgedBytes may be called
// from another thread (a sending thread) while the engine thread owns the
// socket; everything else belongs to the engine thread. The owner must stop
// such a thread before it closes the socket.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

class QObject;
class QSocketNotifier;

namespace platform {

class HostLookup;
class NativeFile;
class HostResolver;

class AsyncSocket {
public:
    AsyncSocket();
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Creates a stream socket bound to `port` on every local address of both
    // families (0: any port). With `sendBuffer` > 0 the send buffer is set to that many bytes.
    bool Create(int port, int sendBuffer);
    bool StartListening(int backlog);
    // Why the last Create or StartListening failed: the system's error
    // number (EACCES for a port only an administrator may take, EADDRINUSE
    // for one in use, EINVAL for a port outside 0 to 65535), 0 after success.
    int SetupError() const { return m_setupError; }
    // The longest queue of waiting connections the system grants a listener.
    static int LargestListenQueue();
    // Accepts a waiting connection into `target`, which must be closed.
    // On failure LastAcceptError tells why (an errno value, 0 when nothing
    // was tried).
    bool Accept(AsyncSocket& target);
    int LastAcceptError() const { return m_acceptError; }
    // The error says the process or the system has no descriptor (or no
    // memory) left for a new connection: the connection stays waiting, so
    // accepting again at once would only fail again.
    static bool IsOutOfDescriptors(int error);
    // A listening socket stops reporting waiting connections (they wait in
    // the system's queue) until ResumeAccepting, or until it listens anew.
    void PauseAccepting();
    void ResumeAccepting();
    bool IsAcceptPaused() const { return m_role == Role::Listening && m_acceptPaused; }
    // Starts connecting to `host` (dotted address, IPv6 address with or
    // without brackets, or a name) and `port`.
    // False only when the host cannot be looked up at all (an empty name, or
    // a name and no resolver); a name that finds no address, a refused or a
    // failed connect still return true and report through OnConnect.
    bool StartConnect(const std::string& host, int port);
    // Where names are looked up; it must outlive the socket.
    void SetResolver(HostResolver* resolver) { m_resolver = resolver; }
    // A name lookup of this socket is under way.
    bool IsResolving() const { return m_role == Role::Resolving; }

    // Bytes taken, or -1 (also when the socket would block).
    int Send(const void* data, std::size_t length);
    // Sends up to `count` bytes of `file` from `offset` (the file's own
    // position is left alone). Sent: `sent` bytes were taken (at least one).
    // WouldBlock: the socket takes nothing now, or it failed (WaitWritable
    // tells which). EndOfFile: the file holds nothing at `offset`. FileFailed:
    // the file could not be read. A file the kernel cannot send from goes
    // through a small buffer instead, with the same results.
    enum class FileSend { Sent, WouldBlock, EndOfFile, FileFailed };
    FileSend SendFile(const NativeFile& file, std::int64_t offset, std::size_t count,
                      std::size_t& sent);
    // Bytes read, 0 when the peer closed, -1 on error or when nothing waits.
    int Receive(void* buffer, std::size_t size);
    // See above: OnReceive may then be called without a look at the stream,
    // and must take a Receive of 0 or -1 as nothing read (OnClose follows).
    void SetBulkReads(bool on) { m_bulkReads = on; }
    enum class WriteWait { Ready, Timeout, Broken };
    // Waits until the socket can take more bytes (Ready), `ms` passed
    // (Timeout), or the connection is closed or broken (Broken).
    WriteWait WaitWritable(int ms) const;
    // Bytes written to the connection that the receiving host has not
    // acknowledged yet (those still waiting to leave included): 0 once every
    // byte has arrived there; -1 when the socket is closed or cannot tell.
    int UnacknowledgedBytes() const;

    // Closes the socket. A call from a thread other than the one that opened
    // it is a fault: it stops the program in Debug and sanitizer builds (see
    // platform/Assert.h) and does nothing elsewhere.
    virtual void Close();
    bool IsOpen() const { return m_fd.load() >= 0; }

    // The remote end's address (dotted for IPv4, IPv6 text without
    // brackets) and port.
    bool GetPeerName(std::string& host, int& port) const;
    // The local port the socket is bound to, or -1.
    int LocalPort() const;

    // Gives up the handle without closing it (events stop), for handing an
    // accepted connection to another object; -1 when closed.
    int Detach();
    // Takes over an open connected handle (from Detach or an accept). A
    // socket that holds no handle is not closed first (Close, which an owner
    // may extend, is not called).
    bool Attach(int handle);

protected:
    virtual void OnAccept(int error);
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnClose(int error);

private:
    enum class Role { Closed, Bound, Resolving, Listening, Connecting, Connected };

    // A bound handle of `family` (AF_INET6: dual-stack) on `port`, or -1 with
    // m_setupError set.
    int OpenHandle(int family, int port, int sendBuffer);
    // The socket address for `address` text as this socket's family reaches
    // it; false when it cannot (an IPv6 address on an IPv4 socket).
    bool MakeRemote(const std::string& address, int port, sockaddr_storage& remote,
                    socklen_t& length) const;
    static bool AddressText(const sockaddr_storage& address, std::string& host, int& port);
    // Connects to the next address still to try.
    void ConnectNext();
    // After a failed connect: a fresh handle tries the next address; false
    // when none is left.
    bool RetryWithNextAddress();
    void ConnectAddress(const sockaddr_storage& remote, socklen_t length);
    void ReportConnect(int error);
    void OnLookup(const std::vector<std::string>& found, int port);
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    void Watch(Role role);
    void Unwatch();
    void ReadReady();
    void WriteReady();

    std::atomic<int> m_fd{-1};
    int m_setupError = 0;
    int m_acceptError = 0;
    bool m_acceptPaused = false;
    bool m_bulkReads = false;
    bool m_lastReadFull = false; // bulk reads: the last Receive filled its buffer
    Role m_role = Role::Closed;
    std::thread::id m_owner;
    unsigned m_generation = 0;
    std::unique_ptr<QObject> m_context;
    QSocketNotifier* m_read = nullptr;
    QSocketNotifier* m_write = nullptr;
    HostResolver* m_resolver = nullptr;
    int m_family = 0;                      // AF_INET6 (dual-stack) or AF_INET
    int m_sendBuffer = 0;                  // as Create was given it
    int m_port = 0;                        // the port being connected to
    std::vector<std::string> m_candidates; // addresses still to try
    std::unique_ptr<HostLookup> m_lookup;
};

} // namespace platform
