#pragma once
// A TCP relay on loopback that stands for a link with delay, for tests and
// benchmarks. It listens on 127.0.0.1 on a port the system chooses and joins
// every connection it accepts to a new connection to 127.0.0.1:targetPort
// (one relay carries as many connections as come: a node opens a control and
// a data connection per line).
//
// Each direction holds the bytes it reads in memory, stamped with the time
// they arrived, and writes them on no sooner than `oneWayMs` later (half of
// the round trip the relay stands for); with `bytesPerSecond` it also paces
// them to that rate, each direction of each connection on its own. A new
// connection costs what it costs across a link, though the relay's kernel
// accepts it at once: the relay connects to the target one delay later (the
// SYN's way), and the client's first byte goes on no sooner than three
// delays after its connect (the SYN-ACK's way back, then its own). A side
// that closes its sending half (FIN) has that passed on after the last of
// its bytes, as late as they are; the other direction goes on until it is
// closed too. A side that resets its connection (or a write that fails) ends
// both connections of the pair at once, the other with a reset as well.
//
// The relay runs on a thread of its own (poll and its own clock), so it
// needs no event loop of its caller; the destructor stops it and closes
// every connection.
#include <atomic>
#include <cstdint>
#include <thread>

namespace relay {

class DelayRelay {
public:
    struct Options {
        int targetPort = 0;              // on 127.0.0.1
        std::uint32_t oneWayMs = 0;      // what each byte is held, in each direction
        std::int64_t bytesPerSecond = 0; // per direction and connection; 0: not paced
        // The bytes one direction holds at most; the relay reads no more from
        // that side until it has written some on (the sender then waits, as
        // on a link whose window is full). It must exceed rate x delay.
        std::int64_t holdBytes = 32 << 20;
    };

    explicit DelayRelay(const Options& options);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // False when the listening socket or the thread could not be set up.
    bool Started() const { return m_port > 0; }
    // The port it listens on (127.0.0.1), 0 when not started.
    int Port() const { return m_port; }
    // Connections accepted so far, and those of them whose pair has ended.
    int Accepted() const { return m_accepted.load(); }
    int Ended() const { return m_ended.load(); }

private:
    void Run();

    Options m_options;
    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // a pipe that ends the thread's wait
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_ended{0};
    std::thread m_thread;
};

} // namespace relay
