// The benchmark suite: real tovrel-node processes on loopback, driven through
// their standard input. Prints one table: each figure, the reference measured
// in the same run, their ratio, and the target. Benchmarks print; they pass
// or fail nothing.
//
//   bench_suite TOVREL-NODE [--quick] [--only
//   line|five|five-fast|five-default|five-cap|cpu|thirty|burst|small|many|cap|share|search|delay]
#include "BenchNode.h"
#include "NodeProgram.h"
#include "app/CNodeActions.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/Clock.h"
#include "protocol/CProtocolBase.h"
#include "protocol/MessageNames.h"
#include "store/CCSVServerFileList.h"
#include "store/CCSVWriteHandle.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/DelayRelay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bytes per second of the downloads of `down` from the first byte to `total`.
double MeasureRate(Node& down, std::int64_t total) {
    double first = 0;
    std::int64_t firstBytes = 0;
    double end = Now() + 600;
    while (Now() < end) {
        std::int64_t sum = 0;
        for (std::int64_t p : down.Positions())
            sum += p;
        if (!first && sum > 0) {
            first = Now();
            firstBytes = sum;
        }
        if (first && sum >= total)
            return static_cast<double>(sum - firstBytes) / (Now() - first);
        Pump(50);
    }
    return 0;
}

// The plain copy: one sender and one receiver thread over loopback, no pacing.
struct PlainCopy {
    double bytesPerSecond = 0;
    double cpuPerGb = 0;
};

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t w = ::send(fd, data, size, 0);
        if (w <= 0)
            return false;
        data += w;
        size -= static_cast<std::size_t>(w);
    }
    return true;
}

// A copy over loopback without pacing: one sender thread and one receiver
// thread in this process, 1 MB per call. With `throughFiles` the sender reads
// the bytes from a file (written and synced first, so warm like a shared
// file) and the receiver writes them into another one, as the nodes must.
PlainCopy MeasurePlainCopy(std::int64_t bytes, bool throughFiles = false) {
    const std::string folder = throughFiles ? TempFolder() : std::string();
    const std::string source = folder + "/source";
    const std::string target = folder + "/target";
    if (throughFiles) {
        MakeFile(source, bytes);
        ::sync();
    }
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    double start = Now();
    std::thread sender([&] {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int in = throughFiles ? ::open(source.c_str(), O_RDONLY) : -1;
        std::vector<char> chunk(1 << 20, 'x');
        for (std::int64_t left = bytes; left > 0;) {
            std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 20));
            if (in >= 0 && ::read(in, chunk.data(), size) != static_cast<ssize_t>(size))
                break;
            if (!SendAll(s, chunk.data(), size))
                break;
            left -= static_cast<std::int64_t>(size);
        }
        if (in >= 0)
            ::close(in);
        ::close(s);
    });
    int r = ::accept(listener, nullptr, nullptr);
    int out = throughFiles ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    std::vector<char> buffer(1 << 20);
    for (ssize_t got; (got = ::recv(r, buffer.data(), buffer.size(), 0)) > 0;) {
        if (out >= 0 && ::write(out, buffer.data(), static_cast<std::size_t>(got)) != got)
            break;
    }
    sender.join();
    double seconds = Now() - start;
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    if (out >= 0)
        ::close(out);
    ::close(r);
    ::close(listener);
    if (throughFiles)
        ShellDelete(folder);
    auto cpu = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    PlainCopy result;
    result.bytesPerSecond = static_cast<double>(bytes) / seconds;
    result.cpuPerGb = (cpu(after) - cpu(before)) / (static_cast<double>(bytes) / 1e9);
    return result;
}

void OneLine(int bandwidth, int seconds) {
    Node up("up", bandwidth);
    Node down("down", bandwidth);
    const std::int64_t size = static_cast<std::int64_t>(bandwidth) * seconds;
    up.Share("file.bin", size);
    down.Find(up, "file.bin");
    down.Send("download 0");
    double rate = MeasureRate(down, size);
    Row("one line at " + std::to_string(bandwidth) + " B/s over " + std::to_string(seconds) +
            " s (B/s)",
        rate, bandwidth, "B/s", "0.95 .. 1.02");
}

// Bytes of the download of `file` (`size` bytes) on `node` whose blocks its
// progress file records complete, or -1 once the progress file is gone (the
// finished file left the cache).
std::int64_t DoneBytes(const Node& node, const std::string& file, std::int64_t size) {
    std::ifstream in(CachePath(node.Folder() + "/", file, size) + ".prog", std::ios::binary);
    if (!in)
        return -1;
    const std::string bytes = ReadAll(in);
    if (bytes.size() < 64)
        return 0;
    const auto blocks = std::count(bytes.begin() + 64, bytes.end(), '\2');
    return std::min<std::int64_t>(size, static_cast<std::int64_t>(blocks) * 1000000);
}

// Several lines fill one file, so the rate is read from the progress file:
// blocks recorded complete, from the first block to the last. The whole
// download, from the request until the file leaves the cache, also counts
// the closing exchange every line ends with.
void FiveLines(std::int64_t size, int bandwidth, const PlainCopy* plain) {
    Node up("up", bandwidth);
    Node down("down", bandwidth);
    up.Share("big.bin", size);
    down.Find(up, "big.bin");
    double cpuBefore = CpuSeconds(up.Pid()) + CpuSeconds(down.Pid());
    const double asked = Now();
    down.Send("download 0");
    for (int i = 0; i < 4; ++i)
        down.Send("download 0 resume");
    double first = 0, last = 0, whole = 0;
    std::int64_t firstBytes = 0;
    for (double end = Now() + 900; Now() < end;) {
        const std::int64_t done = DoneBytes(down, "big.bin", size);
        if (!first && done > 0) {
            first = Now();
            firstBytes = done;
        }
        if (first && !last && (done >= size || done < 0))
            last = Now();
        if (last && done < 0) {
            whole = Now() - asked;
            break;
        }
        Pump(5);
    }
    double cpu = CpuSeconds(up.Pid()) + CpuSeconds(down.Pid()) - cpuBefore;
    // At full speed the lines together may not outrun a plain copy over
    // loopback; at the default bandwidth they add up to five times one.
    double reference = plain ? std::min(5.0 * bandwidth, plain->bytesPerSecond) : 5.0 * bandwidth;
    const std::string name = "five lines on one " + std::to_string(size / 1000000) + " MB file";
    const std::string each = plain ? "100 MB/s each" : std::to_string(bandwidth) + " B/s each";
    Row(name + ", " + each + " (B/s)",
        last > first ? static_cast<double>(size - firstBytes) / (last - first) : 0, reference,
        "B/s", plain ? ">= 0.75" : ">= 0.85");
    Row(name + ", " + each + ", request to finished file (B/s)",
        whole > 0 ? static_cast<double>(size) / whole : 0, reference, "B/s", "(for information)");
    if (plain)
        Row(name + ": CPU s of both nodes per GB", cpu / (static_cast<double>(size) / 1e9),
            plain->cpuPerGb, "s/GB", "(for information)");
}

// Five lines on one 60 MB file under a download cap of 4000000 B/s between
// two nodes, from the request until the file leaves the cache, against the
// cap: the lines take equal stretches and end without a fixed wait.
void FiveLinesUnderACap() {
    const int cap = 4000000;
    const std::int64_t size = 60 * 1000000;
    Node up("up", 100000000);
    Node down("down", 100000000);
    down.Send("set download-cap " + std::to_string(cap));
    up.Share("capped.bin", size);
    down.Find(up, "capped.bin");
    const double asked = Now();
    down.Send("download 0");
    for (int i = 0; i < 4; ++i)
        down.Send("download 0 resume");
    bool started = false;
    double whole = 0;
    for (double end = Now() + 300; Now() < end;) {
        const std::int64_t done = DoneBytes(down, "capped.bin", size);
        started = started || done >= 0;
        if (started && done < 0) {
            whole = Now() - asked;
            break;
        }
        Pump(5);
    }
    Row("five lines on one 60 MB file under a download cap of 4000000 B/s, request to finished "
        "file (B/s)",
        whole > 0 ? static_cast<double>(size) / whole : 0, cap, "B/s", ">= 0.95");
}

// A burst of `count` connections opened at once to one node, each sending
// the opening size question as soon as it is connected. Every one must be
// answered (a size answer, or error 1010 once the node holds its most
// control connections), the last within 1 s of the burst's start.
void ConnectionBurst(int count) {
    Node node("burst", 1000000);
    Pump(300);
    struct Asker : CSenderProfile {
        std::string GetNickName() override { return "asker"; }
        int GetClientLineSpeed() override { return 1000000; }
        int GetFilePort() override { return 9; }
        std::int64_t GetListFileSize() override { return -1; }
    } asker;
    const std::string question = CProtocolCtrlInit(kMsgCtrlSizeQue).Build(asker);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(node.Port()));
    struct Link {
        int fd = -1;
        bool asked = false;
        bool done = false;
        std::string reply;
    };
    std::vector<Link> links(static_cast<std::size_t>(count));
    const double start = Now();
    for (Link& link : links) {
        link.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(link.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    double lastAnswer = 0;
    int answered = 0, sizeAnswers = 0, full = 0, left = count;
    std::vector<pollfd> polls;
    while (left > 0 && Now() < start + 20) {
        polls.clear();
        for (const Link& link : links) {
            if (!link.done)
                polls.push_back({link.fd, static_cast<short>(link.asked ? POLLIN : POLLOUT), 0});
        }
        if (::poll(polls.data(), polls.size(), 50) <= 0)
            continue;
        for (const pollfd& p : polls) {
            if (!p.revents)
                continue;
            Link& link = *std::find_if(links.begin(), links.end(),
                                       [&](const Link& l) { return l.fd == p.fd; });
            if (!link.asked) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0 || ::send(link.fd, question.data(), question.size(), MSG_NOSIGNAL) !=
                                      static_cast<ssize_t>(question.size())) {
                    link.done = true;
                    --left;
                    continue;
                }
                link.asked = true;
                continue;
            }
            char buffer[1024];
            ssize_t n = ::recv(link.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                link.reply.append(buffer, static_cast<std::size_t>(n));
            if (n > 0 || n == 0 || (n < 0 && errno != EAGAIN)) {
                link.done = true;
                --left;
                if (link.reply.rfind("PRT_CTRL_SIZEANS@", 0) == 0)
                    ++sizeAnswers;
                else if (link.reply.rfind("PRT_ERROR@1010@", 0) == 0)
                    ++full;
                else
                    continue;
                ++answered;
                lastAnswer = Now() - start;
            }
        }
    }
    int silent = 0, other = 0;
    for (const Link& link : links) {
        ::close(link.fd);
        const bool counted = link.reply.rfind("PRT_CTRL_SIZEANS@", 0) == 0 ||
                             link.reply.rfind("PRT_ERROR@1010@", 0) == 0;
        silent += link.reply.empty();
        other += !counted && !link.reply.empty();
    }
    std::fprintf(stderr,
                 "burst: %d size answers, %d times 1010, %d closed without a word, %d other "
                 "replies, %d still waiting; the last answer after %.3f s\n",
                 sizeAnswers, full, silent, other, left, lastAnswer);
    Row("burst of " + std::to_string(count) + " size questions: answered", answered, count, "",
        "all");
    Row("burst of " + std::to_string(count) + " size questions: last answer (s)",
        answered == count ? lastAnswer : -1, 1, "s", "<= 1 s");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One line at the highest bandwidth the settings allow moves `size` bytes;
// the CPU time of both nodes per GB against the plain copy's, the median of
// `runs` runs (CPU time on a shared machine varies by a third from run to run).
void FullSpeedCpu(std::int64_t size, const PlainCopy& plain, int runs) {
    const int bandwidth = 100000000;
    const double gigabytes = static_cast<double>(size) / 1e9;
    std::vector<double> ours, uploader, downloader;
    for (int run = 0; run < runs; ++run) {
        Node up("up", bandwidth);
        Node down("down", bandwidth);
        up.Share("big.bin", size);
        down.Find(up, "big.bin");
        const double upBefore = CpuSeconds(up.Pid());
        const double downBefore = CpuSeconds(down.Pid());
        down.Send("download 0");
        down.WaitFor("download-completed", 600);
        uploader.push_back((CpuSeconds(up.Pid()) - upBefore) / gigabytes);
        downloader.push_back((CpuSeconds(down.Pid()) - downBefore) / gigabytes);
        ours.push_back(uploader.back() + downloader.back());
    }
    Row("CPU s of both nodes per GB, one line at 100 MB/s, median of " + std::to_string(runs),
        Median(ours), plain.cpuPerGb, "s/GB", "<= 3");
    Row("  of which the uploader's (median)", Median(uploader), plain.cpuPerGb, "s/GB",
        "(for information)");
    Row("  of which the downloader's (median)", Median(downloader), plain.cpuPerGb, "s/GB",
        "(for information)");
    // The same plain copy, reading a file and writing one as the nodes must:
    // the floor that the copies through the page cache set on this machine.
    std::vector<double> throughFiles;
    for (int run = 0; run < runs; ++run)
        throughFiles.push_back(MeasurePlainCopy(size, true).cpuPerGb);
    Row("  against a plain copy from a file into a file (median)", Median(ours),
        Median(throughFiles), "s/GB", "<= 1.1");
}

void ThirtyUploads(int seconds) {
    const int bandwidth = 1000000;
    Node up("up", bandwidth, 30);
    Pump(500);
    const long idleKb = PeakKb(up.Pid());
    const std::int64_t size = static_cast<std::int64_t>(bandwidth) * seconds;
    up.Share("file.bin", size);
    std::vector<std::unique_ptr<Node>> downs;
    for (int i = 0; i < 30; ++i) {
        std::string name = "d";
        name += std::to_string(i);
        downs.push_back(std::make_unique<Node>(name, bandwidth));
    }
    // The lists are fetched a tenth of a second apart, as in the earlier
    // runs, so the figure stays comparable (the burst section measures many
    // connections at once).
    for (auto& d : downs) {
        d->AskList(up);
        Pump(100);
    }
    for (auto& d : downs)
        d->SearchList("file.bin");
    for (auto& d : downs)
        d->Send("download 0");
    // Each line's rate from its first complete block to its last, read from
    // its progress file.
    std::vector<double> first(30, 0), last(30, 0);
    std::vector<std::int64_t> firstBytes(30, 0);
    for (double end = Now() + seconds * 4 + 60; Now() < end;) {
        int done = 0;
        for (std::size_t i = 0; i < downs.size(); ++i) {
            const std::int64_t bytes = DoneBytes(*downs[i], "file.bin", size);
            if (!first[i] && bytes > 0) {
                first[i] = Now();
                firstBytes[i] = bytes;
            }
            if (first[i] && !last[i] && (bytes >= size || bytes < 0))
                last[i] = Now();
            done += last[i] > 0;
        }
        if (done == 30)
            break;
        Pump(10);
    }
    const long servingKb = PeakKb(up.Pid());
    double worst = 1e18;
    int unfinished = 0;
    for (std::size_t i = 0; i < 30; ++i) {
        double rate = last[i] > first[i]
                          ? static_cast<double>(size - firstBytes[i]) / (last[i] - first[i])
                          : 0;
        unfinished += rate == 0;

        worst = std::min(worst, rate);
    }
    if (unfinished)
        std::fprintf(stderr, "%d of the 30 downloads did not finish\n", unfinished);
    Row("peak resident memory serving 30 uploads, above idle (MB)",
        static_cast<double>(servingKb - idleKb) / 1024.0, 64, "MB", "<= 64 MB above idle",
        static_cast<double>(servingKb - idleKb) / 1024.0 / 64.0);
    Row("30 uploads to 30 nodes at 1000000 B/s: slowest line (B/s)", worst, bandwidth, "B/s",
        "every line >= 0.95");
}

// Seconds from `since` until every file of `names` is in `node`'s output
// folder (a finished download moves there in one rename), or -1.
double UntilInOutput(const Node& node, const std::vector<std::string>& names, double since,
                     double seconds = 120) {
    for (double end = Now() + seconds; Now() < end; Pump(2)) {
        bool all = true;
        for (const std::string& name : names) {
            if (!PathExists(node.Folder() + "/Output/" + name)) {
                all = false;
                break;
            }
        }
        if (all)
            return Now() - since;
    }
    return -1;
}

// Small files at the default bandwidth (5000000 B/s per line), as people
// share them: each download or list costs its bytes at the line's bandwidth
// and whatever the exchange adds around them.
void SmallFiles(int runs) {
    const int bandwidth = 5000000;
    // One 1000000-byte file: the request to the file in the output folder.
    std::vector<double> one;
    for (int run = 0; run < runs; ++run) {
        Node up("up", bandwidth);
        Node down("down", bandwidth);
        up.Share("one.bin", 1000000);
        down.Find(up, "one.bin");
        const double asked = Now();
        down.Send("download 0");
        one.push_back(UntilInOutput(down, {"one.bin"}, asked));
    }
    Row("one 1000000-byte file, request to the file in Output (s)", Median(one),
        1000000.0 / bandwidth, "s", "<= 0.8 s");

    // 100 files of 1000000 bytes on five lines: the request of the first to
    // the last file in the output folder.
    std::vector<double> hundred;
    for (int run = 0; run < runs; ++run) {
        Node up("up", bandwidth, 5);
        Node down("down", bandwidth, 5);
        ::mkdir((up.Folder() + "/share").c_str(), 0755);
        std::vector<std::string> names;
        for (int i = 0; i < 100; ++i) {
            names.push_back("photo" + std::to_string(1000 + i) + ".jpg");
            MakeFile(up.Folder() + "/share/" + names.back(), 1000000);
        }
        ::sync();
        up.Send("share " + up.Folder() + "/share");
        up.WaitFor("share");
        down.Find(up, "photo");
        const double asked = Now();
        for (int i = 0; i < 100; ++i)
            down.Send("download " + std::to_string(i));
        const double took = UntilInOutput(down, names, asked, 600);
        hundred.push_back(took > 0 ? 100.0 * 1000000 / took : 0);
    }
    Row("100 files of 1000000 bytes on five lines, first request to last file (B/s)",
        Median(hundred), 5.0 * bandwidth, "B/s", ">= 0.6");

    // A list of 5000 files: the request to the list loaded.
    std::vector<double> list;
    double listBytes = 0;
    for (int run = 0; run < runs; ++run) {
        Node up("up", bandwidth);
        Node down("down", bandwidth);
        for (int i = 0; i < 5000; ++i) {
            const std::string folder = up.Folder() + "/share/album" + std::to_string(i / 100);
            if (i % 100 == 0)
                MakeDirs(folder);
            std::ofstream(folder + "/track" + std::to_string(i) + ".ogg") << "x";
        }
        up.Send("share " + up.Folder() + "/share");
        up.WaitFor("share");
        down.Send("add-node 127.0.0.1 " + std::to_string(up.Port()) + " x");
        const double asked = Now();
        down.Send("lists all");
        if (down.WaitFor("size-answer"))
            listBytes = down.last["list-size"].toDouble();
        list.push_back(down.WaitFor("list-arrived") ? Now() - asked : -1);
    }
    Row("a list of 5000 files, request to the list loaded (s)", Median(list), listBytes / bandwidth,
        "s", "<= 1 s");
}

// The delay relay's pacing without nodes: one connection paced at
// `bytesPerSecond` with a one-way delay of `oneWayMs`, `bytes` sent as fast
// as the relay takes them; the rate the far end receives them at, from its
// first byte to its last.
double RelayPacing(std::int64_t bytesPerSecond, std::uint32_t oneWayMs, std::int64_t bytes) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    relay::DelayRelay relay({ntohs(a.sin_port), oneWayMs, bytesPerSecond});
    std::thread sender([&] {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in r = a;
        r.sin_port = htons(static_cast<std::uint16_t>(relay.Port()));
        ::connect(s, reinterpret_cast<sockaddr*>(&r), sizeof r);
        std::vector<char> chunk(1 << 16, 'x');
        for (std::int64_t left = bytes; left > 0;) {
            auto size = static_cast<std::size_t>(
                std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
            if (!SendAll(s, chunk.data(), size))
                break;
            left -= static_cast<std::int64_t>(size);
        }
        ::shutdown(s, SHUT_WR);
        char byte;
        ::recv(s, &byte, 1, 0); // until the relay passes the far end's close on
        ::close(s);
    });
    int r = ::accept(listener, nullptr, nullptr);
    std::vector<char> buffer(1 << 16);
    std::int64_t got = 0;
    std::int64_t firstBytes = 0; // what the first read brought: before the clock starts
    double first = 0;
    double last = 0;
    for (ssize_t k; (k = ::recv(r, buffer.data(), buffer.size(), 0)) > 0;) {
        if (got == 0) {
            first = Now();
            firstBytes = k;
        }
        got += k;
        last = Now();
    }
    ::close(r);
    sender.join();
    ::close(listener);
    return last > first ? static_cast<double>(got - firstBytes) / (last - first) : 0;
}

// Transfers through a delay relay in front of the uploader, as across a link
// with a round trip of `rtt` ms: the relay holds each direction's bytes half
// of it (and paces nothing: the lines' bandwidth is what limits). The
// uploader listens on its own port and tells the relay's.
struct RelayedPair {
    Node up;
    Node down;
    relay::DelayRelay relay;
    RelayedPair(int bandwidth, int lines, std::uint32_t rtt)
        : up("up", bandwidth, lines), down("down", bandwidth, lines),
          relay({up.Port(), rtt / 2, 0}) {
        up.Announce(relay.Port());
    }
    // Said beside the table: every connection to the uploader went through
    // the relay (a control and a data connection per line, and the list's).
    ~RelayedPair() {
        std::fprintf(stderr, "  (the relay carried %d connections to the uploader)\n",
                     relay.Accepted());
    }
};

void DelayedLinks(bool quick) {
    const int bandwidth = 5000000;
    const std::int64_t size = quick ? 30000000 : 60000000;
    const std::string mb = std::to_string(size / 1000000) + " MB";
    Row("the relay alone, paced at 5000000 B/s, 100 ms round trip, " +
            std::to_string(size / 2000000) + " MB (B/s)",
        RelayPacing(bandwidth, 50, size / 2), bandwidth, "B/s", "0.95 .. 1.02");
    // One line, the rate from its first byte to its last, as OneLine.
    for (std::uint32_t rtt : {20u, 100u, 200u}) {
        RelayedPair pair(bandwidth, 5, rtt);
        pair.up.Share("file.bin", size);
        pair.down.AskListAt(pair.relay.Port());
        pair.down.SearchList("file.bin");
        pair.down.Send("download 0");
        const double rate = MeasureRate(pair.down, size);
        Row("one line at 5000000 B/s through the relay, " + std::to_string(rtt) +
                " ms round trip, " + mb + " (B/s)",
            rate, bandwidth, "B/s", ">= 0.95");
    }
    // Five lines on one file, the rate from the progress file, as FiveLines;
    // at 20 ms for comparison.
    for (std::uint32_t rtt : {20u, 100u}) {
        RelayedPair pair(bandwidth, 5, rtt);
        pair.up.Share("big.bin", size);
        pair.down.AskListAt(pair.relay.Port());
        pair.down.SearchList("big.bin");
        const double asked = Now();
        pair.down.Send("download 0");
        for (int i = 0; i < 4; ++i)
            pair.down.Send("download 0 resume");
        double first = 0, last = 0, whole = 0;
        std::int64_t firstBytes = 0;
        for (double end = Now() + 600; Now() < end;) {
            const std::int64_t done = DoneBytes(pair.down, "big.bin", size);
            if (!first && done > 0) {
                first = Now();
                firstBytes = done;
            }
            if (first && !last && (done >= size || done < 0))
                last = Now();
            if (last && done < 0) {
                whole = Now() - asked;
                break;
            }
            Pump(5);
        }
        Row("five lines at 5000000 B/s through the relay, " + std::to_string(rtt) +
                " ms round trip, " + mb + " (B/s)",
            last > first ? static_cast<double>(size - firstBytes) / (last - first) : 0,
            5.0 * bandwidth, "B/s", rtt == 100 ? ">= 0.85" : "(for information)");
        Row("  the same, request to the first block done (s)", first > 0 ? first - asked : 0, 0,
            "s", "(for information)");
        Row("  the same, request to finished file (B/s)",
            whole > 0 ? static_cast<double>(size) / whole : 0, 5.0 * bandwidth, "B/s",
            "(for information)");
    }
    // Ten 1000000-byte files on five lines: the first request to the last
    // file in the output folder.
    {
        RelayedPair pair(bandwidth, 5, 100);
        ::mkdir((pair.up.Folder() + "/share").c_str(), 0755);
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i) {
            names.push_back("photo" + std::to_string(1000 + i) + ".jpg");
            MakeFile(pair.up.Folder() + "/share/" + names.back(), 1000000);
        }
        ::sync();
        pair.up.Send("share " + pair.up.Folder() + "/share");
        pair.up.WaitFor("share");
        pair.down.AskListAt(pair.relay.Port());
        pair.down.SearchList("photo");
        const double asked = Now();
        for (int i = 0; i < 10; ++i)
            pair.down.Send("download " + std::to_string(i));
        Row("ten 1000000-byte files on five lines through the relay, 100 ms round trip (s)",
            UntilInOutput(pair.down, names, asked, 120), 10.0 * 1000000 / (5.0 * bandwidth), "s",
            "<= 3 s");
    }
    // A list of 5000 files: the request to the list loaded.
    {
        RelayedPair pair(bandwidth, 5, 100);
        for (int i = 0; i < 5000; ++i) {
            const std::string folder = pair.up.Folder() + "/share/album" + std::to_string(i / 100);
            if (i % 100 == 0)
                MakeDirs(folder);
            std::ofstream(folder + "/track" + std::to_string(i) + ".ogg") << "x";
        }
        pair.up.Send("share " + pair.up.Folder() + "/share");
        pair.up.WaitFor("share");
        const double asked = Now();
        pair.down.AskListAt(pair.relay.Port());
        double listBytes = 0;
        if (pair.down.WaitFor("size-answer"))
            listBytes = pair.down.last["list-size"].toDouble();
        const double took = pair.down.WaitFor("list-arrived") ? Now() - asked : -1;
        Row("a list of 5000 files through the relay, 100 ms round trip (s)", took,
            listBytes / bandwidth, "s", "<= 1 s");
    }
}

// Descriptors a process holds now.
int Descriptors(qint64 pid) {
    int count = 0;
    if (DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(folder))
            count += entry->d_name[0] != '.';
        ::closedir(folder);
    }
    return count;
}

// `count` small files downloaded one after another on 30 lines: the
// descriptors and resident memory of both nodes before and after, which a
// node that lets go of finished transfers keeps level.
void ManySmallDownloads(int count) {
    Node up("up", 100000000, 30);
    Node down("down", 100000000, 30);
    ::mkdir((up.Folder() + "/share").c_str(), 0755);
    for (int i = 0; i < count; ++i)
        MakeFile(up.Folder() + "/share/s" + std::to_string(i) + ".bin", 1000 + i);
    up.Send("share " + up.Folder() + "/share");
    up.WaitFor("share");
    down.Find(up, ".bin");
    Pump(6000); // the lists' own transfers end
    const int fdUp = Descriptors(up.Pid());
    const int fdDown = Descriptors(down.Pid());
    const long kbUp = ResidentKb(up.Pid());
    const long kbDown = ResidentKb(down.Pid());
    for (int i = 0; i < count; ++i)
        down.Send("download " + std::to_string(i));
    int completed = 0;
    while (completed < count && down.WaitFor("download-completed", 120))
        ++completed;
    Pump(2000);
    if (completed < count)
        std::fprintf(stderr, "%d of the %d downloads did not finish\n", count - completed, count);
    const std::string n = std::to_string(count);
    Row("descriptors of the uploader, idle / after " + n + " small downloads",
        Descriptors(up.Pid()), fdUp, "", "within a few of idle");
    Row("descriptors of the downloader, idle / after " + n + " small downloads",
        Descriptors(down.Pid()), fdDown, "", "within a few of idle");
    Row("resident memory of the uploader, idle / after " + n + " (MB)",
        static_cast<double>(ResidentKb(up.Pid())) / 1024.0, static_cast<double>(kbUp) / 1024.0,
        "MB", "");
    Row("resident memory of the downloader, idle / after " + n + " (MB)",
        static_cast<double>(ResidentKb(down.Pid())) / 1024.0, static_cast<double>(kbDown) / 1024.0,
        "MB", "");
}

// Caps on the whole node. Five lines of one direction, each at 10000000 B/s
// of its own, one file each (hard links of one file, so the files cost their
// bytes once), share a cap of 20000000 B/s between two nodes on loopback.
// Once every line is transferring and two more seconds have passed, the bytes
// each download moved over `seconds` are read from the downloader's table:
// their sum against the cap, and each line's part of the sum.
constexpr int kCap = 20000000;
constexpr int kCapLine = 10000000;
constexpr int kCapLines = 5;

// Shares `count` hard links NAME0.bin ... of one file of `size` bytes on
// `node`.
void ShareLinks(Node& node, int count, std::int64_t size, const std::string& name = "f") {
    const std::string share = node.Folder() + "/share";
    const std::string first = share + "/" + name + "0.bin";
    ::mkdir(share.c_str(), 0755);
    MakeFile(first, size);
    for (int i = 1; i < count; ++i)
        (void)::link(first.c_str(), (share + "/" + name + std::to_string(i) + ".bin").c_str());
    ::sync();
    node.Send("share " + share);
    node.WaitFor("share");
}

// The rate of each of `down`'s downloads over `seconds`, from two readings of
// its table once all `lines` have moved bytes for two seconds.
std::vector<double> LineRates(Node& down, std::size_t lines, int seconds) {
    for (double end = Now() + 60; Now() < end; Pump(100)) {
        const std::vector<std::int64_t> positions = down.Positions();
        if (positions.size() == lines &&
            std::all_of(positions.begin(), positions.end(), [](std::int64_t p) { return p > 0; }))
            break;
    }
    Pump(2000);
    const std::vector<std::int64_t> before = down.Positions();
    const double from = Now();
    Pump(seconds * 1000);
    const std::vector<std::int64_t> after = down.Positions();
    const double to = Now();
    std::vector<double> rates;
    for (std::size_t i = 0; i < lines && i < before.size() && i < after.size(); ++i)
        rates.push_back(static_cast<double>(after[i] - before[i]) / (to - from));
    return rates;
}

// The sum of `rates` against the cap, then each line's rate and its part of
// the sum.
void CapRows(const std::string& name, const std::vector<double>& rates, int seconds) {
    double sum = 0;
    for (double rate : rates)
        sum += rate;
    Row(name + ", sum over " + std::to_string(seconds) + " s (B/s)", sum, kCap, "B/s",
        "0.95 .. 1.02");
    for (std::size_t i = 0; i < rates.size(); ++i)
        Row("  line " + std::to_string(i + 1) + " (B/s; ratio: its part of the sum)", rates[i], sum,
            "B/s", "(for information)");
}

void Caps(int seconds) {
    // Enough bytes for a line at its own rate over the whole measurement.
    const std::int64_t size = static_cast<std::int64_t>(kCapLine) * (seconds + 8);
    const std::string lines =
        std::to_string(kCapLines) + " lines at " + std::to_string(kCapLine) + " B/s each";
    // The cap set on the downloader or on the uploader, five lines of one file each.
    auto capped = [&](bool onUploader, const std::string& what) {
        Node up("up", kCapLine);
        Node down("down", kCapLine);
        (onUploader ? up : down).Send("set " + what + "-cap " + std::to_string(kCap));
        ShareLinks(up, kCapLines, size);
        down.Find(up, ".bin");
        for (int i = 0; i < kCapLines; ++i)
            down.Send("download " + std::to_string(i));
        CapRows(what + " cap of " + std::to_string(kCap) + " B/s over " + lines,
                LineRates(down, kCapLines, seconds), seconds);
    };
    capped(false, "download");
    capped(true, "upload");
    {
        // One of the five lines comes from a node whose own upload rate,
        // 2000000 B/s, is below an even share: the other four lines take
        // what it leaves.
        const int slowRate = 2000000;
        Node up("up", kCapLine);
        Node slow("slow", slowRate);
        Node down("down", kCapLine);
        down.Send("set download-cap " + std::to_string(kCap));
        ShareLinks(up, kCapLines - 1, size);
        ShareLinks(slow, 1, size, "slow");
        down.Send("add-node 127.0.0.1 " + std::to_string(slow.Port()) + " y");
        down.AskList(up);
        down.WaitFor("list-arrived");
        down.SearchList(".bin"); // both lists: the four files and the slow one
        for (int i = 0; i < kCapLines; ++i)
            down.Send("download " + std::to_string(i));
        CapRows("download cap of " + std::to_string(kCap) + " B/s over " + lines +
                    ", the fifth's uploader sending " + std::to_string(slowRate) + " B/s",
                LineRates(down, kCapLines, seconds), seconds);
    }
}

void SharedListBuild() {
    const std::string root = TempFolder() + "/";
    MakeDirs(root + "share");
    for (int i = 0; i < 5000; ++i) {
        std::string folder = root + "share/album" + std::to_string(i / 100);
        if (i % 100 == 0)
            MakeDirs(folder);
        std::ofstream(folder + "/track" + std::to_string(i) + ".ogg") << "x";
    }
    CIniFileData settings(root);
    CCSVServerFolderList folders(root);
    folders.AddFolder(root + "share");
    folders.Save();
    CCSVServerFileList list(root, &settings);
    list.Rebuild(folders); // warm the cache
    std::vector<double> ours, reference;
    const std::string find = "find " + root + "share -type f -printf '%p %s %T@\\n' > /dev/null";
    for (int run = 0; run < 7; ++run) {
        double t = Now();
        list.Rebuild(folders);
        ours.push_back(Now() - t);
        t = Now();
        (void)std::system(find.c_str());
        reference.push_back(Now() - t);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(reference.begin(), reference.end());
    Row("shared list of 5000 files built and written, warm cache (s)", ours[3], reference[3], "s",
        "<= 3, and < 0.2 s");
    ShellDelete(root.substr(0, root.size() - 1));
}

void SearchAndLoad() {
    BenchNode node("search", 100000000);
    // One list file of 5000 rows, loaded 100 times as 100 fetched lists.
    CCSVWriteHandle rows;
    rows.push_back({"0"});
    for (int i = 0; i < 5000; ++i)
        rows.push_back({"Artist " + std::to_string(i % 97) + " - Song " + std::to_string(i) +
                            (i % 7 ? ".mp3" : " live.mp3"),
                        "4000000", "/share/music/f" + std::to_string(i) + ".mp3", "1197600000",
                        "100", "peer"});
    const std::string text = rows.FormatRows();
    double loadSeconds = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string path = node.Folder() + "list" + std::to_string(i);
        std::ofstream(path) << text;
        auto* receiver = new CReceiveDownNodeSock(*node);
        receiver->SetPeerAddress("10.0.0." + std::to_string(i), 100, "peer");
        node->theListReceiveList.Add(new CBaseSockOpe(nullptr, receiver));
        double t = Now();
        receiver->LoadListFile(path);
        while (!receiver->IsListLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        loadSeconds = i == 0 ? Now() - t : std::min(loadSeconds, Now() - t);
    }
    // A search as a user types one, and one that nearly every row matches.
    CNodeActions actions(*node);
    for (const char* keyword : {"song 12 -live", "artist mp3 -live"}) {
        std::size_t hits = 0;
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            double t = Now();
            hits = actions.Search().ShowMatches(keyword).size();
            times.push_back(Now() - t);
        }
        Row("search of 100 lists x 5000 rows for \"" + std::string(keyword) + "\", " +
                std::to_string(hits) + " hits (ms)",
            Median(times) * 1000, 50, "ms", "< 50 ms");
    }
    Row("loading a received list of 5000 rows on the worker (ms)", loadSeconds * 1000, 50, "ms",
        "< 50 ms");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_suite TOVREL-NODE [--quick]\n");
        return 2;
    }
    g_nodeProgram = argv[1];
    bool quick = false;
    // One section: line, five (five-fast and five-default), five-fast, five-default, cpu, thirty,
    // burst, small, many, cap, share, search, delay.
    std::string only;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
    }
    auto wanted = [&](const char* section) { return only.empty() || only == section; };
    const int seconds = quick ? 5 : 6;
    std::printf("| %-62s | %14s | %14s | %-6s | %7s | %-22s |\n", "figure", "measured", "reference",
                "unit", "ratio", "target");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(16, '-').c_str(),
                std::string(16, '-').c_str(), std::string(8, '-').c_str(),
                std::string(9, '-').c_str(), std::string(24, '-').c_str());
    if (wanted("line")) {
        for (int bandwidth : {1000000, 10000000, 100000000})
            OneLine(bandwidth, seconds);
    }
    // The plain copy's CPU time varies as much as the nodes': the median of
    // three, measured once for the sections that compare with it.
    std::optional<PlainCopy> plain;
    auto plainCopy = [&](std::int64_t size) {
        if (!plain) {
            std::vector<double> rates, cpus;
            for (int run = 0; run < 3; ++run) {
                const PlainCopy copy = MeasurePlainCopy(size);
                rates.push_back(copy.bytesPerSecond);
                cpus.push_back(copy.cpuPerGb);
            }
            plain = PlainCopy{Median(rates), Median(cpus)};
        }
        return *plain;
    };
    const std::int64_t big = quick ? 300000000 : 1000000000;
    if (wanted("five") || wanted("five-fast")) {
        const PlainCopy copy = plainCopy(big);
        FiveLines(big, 100000000, &copy);
    }
    if (wanted("five") || wanted("five-default"))
        FiveLines(big, 5000000, nullptr);
    if (wanted("five") || wanted("cpu"))
        FullSpeedCpu(big, plainCopy(big), quick ? 1 : 3);
    if (wanted("thirty"))
        ThirtyUploads(quick ? 5 : 10);
    if (wanted("burst"))
        ConnectionBurst(200);
    if (wanted("small"))
        SmallFiles(quick ? 1 : 3);
    if (wanted("many"))
        ManySmallDownloads(quick ? 200 : 1000);
    if (wanted("five") || wanted("five-cap"))
        FiveLinesUnderACap();
    if (wanted("cap"))
        Caps(10);
    if (wanted("share"))
        SharedListBuild();
    if (wanted("search"))
        SearchAndLoad();
    if (wanted("delay"))
        DelayedLinks(quick);
    return 0;
}
