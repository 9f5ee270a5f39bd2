#pragma once
// Reads lines from a descriptor (standard input) without blocking the event
// loop: each whole line is handed to `onLine` (without its line end), and
// `onEnd` runs once at the end of input.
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

private:
    void ReadReady();

    int m_fd;
    std::string m_pending;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
