// Lines read from a pipe without blocking, held while their reader is busy.
#include "platform/LineReader.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    void Write(const std::string& text) const {
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseWrite() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

} // namespace

TEST(LineReader, LinesEndsAndALastLineWithoutItsEnd) {
    Pipe pipe;
    platform::LineReader reader(pipe.fds[0]);
    std::vector<std::string> lines;
    bool ended = false;
    reader.onLine = [&](const std::string& line) { lines.push_back(line); };
    reader.onEnd = [&] { ended = true; };
    pipe.Write("one\r\ntwo\nthr");
    ASSERT_TRUE(WaitUntil([&] { return lines.size() == 2; }));
    pipe.Write("ee");
    pipe.CloseWrite();
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

// A line that holds the reader keeps the lines after it, and the end, until
// the reader is let go; they then come in their order.
TEST(LineReader, HeldLinesAndTheEndWaitUntilLetGo) {
    Pipe pipe;
    platform::LineReader reader(pipe.fds[0]);
    std::vector<std::string> lines;
    bool ended = false;
    reader.onLine = [&](const std::string& line) {
        lines.push_back(line);
        if (line == "hold")
            reader.Hold(true);
    };
    reader.onEnd = [&] { ended = true; };
    pipe.Write("a\nhold\nb\nc\n");
    pipe.CloseWrite();
    ASSERT_TRUE(WaitUntil([&] { return lines.size() == 2; }));
    PumpEvents(50);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "hold"}));
    EXPECT_FALSE(ended);
    reader.Hold(false);
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "hold", "b", "c"}));
}
