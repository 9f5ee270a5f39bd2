#pragma once
// Reads lines from a descriptor (standard input) without blocking the event
// loop: each whole line is handed to `onLine` (without its line end), and
// `onEnd` runs once at the end of input. While the reader is held, the lines
// that come wait, and are handed over in their order once it is let go.
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace platform {

class LineReader {
public:
    explicit LineReader(int fd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    std::function<void(const std::string&)> onLine;
    std::function<void()> onEnd;

    // Holds the lines (from within onLine too), or lets them go on from the
    // event loop.
    void Hold(bool held);

private:
    void ReadReady();
    // Hands over the whole lines waiting, then the end, unless held.
    void Deliver();

    int m_fd;
    std::string m_pending;
    bool m_held = false;
    bool m_ended = false; // the input ended (onEnd runs once it is delivered)
    bool m_endDelivered = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
