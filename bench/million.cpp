// A share of a million small files in ten thousand folders, from the scan to
// a search in the window: the sharing node is a tovrel-node process; the
// fetching node runs in this process with the window's search page
// offscreen, as in `tovrel`. Then 200 small nodes, registered here, are all
// asked for their lists at once. A timer of 10 ms runs on the window's thread
// throughout and reports the longest the event loop was held.
//
//   bench_million TOVREL-NODE [FILES [FOLDERS [NODES]]]
//   bench_million --many N    (N small nodes in one process; the bench starts it)
#include "BenchNode.h"
#include "NodeProgram.h"

#include "app/CNodeActions.h"
#include "net/CBaseSockOpe.h"
#include "net/CReceiveDownNodeSock.h"
#include "pages/CTabDlgSearch.h"
#include "pages/CTabDlgSearchChild.h"
#include "ui/CUIListShareFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

// CPU seconds of the children this process waited for.
double ChildrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of this thread (user and system).
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest gap between two ticks of a 10 ms timer on this thread, less
// the 10 ms, since the last Reset; and the most CPU time this thread spent
// between two ticks, which other programs on the machine do not stretch.
class LoopWatch {
public:
    LoopWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = Now();
            const double cpu = CpuMs();
            m_longest = std::max(m_longest, now - m_last - 0.010);
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
        Reset();
        m_timer.start(10);
    }
    void Reset() {
        m_last = Now();
        m_lastCpu = CpuMs();
        m_longest = 0;
        m_longestCpu = 0;
    }
    double LongestMs() const { return m_longest * 1000; }
    double LongestCpuMs() const { return m_longestCpu; }

private:
    QTimer m_timer;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
};

long SelfResidentKb() {
    return ResidentKb(::getpid());
}

void PressEnter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &release);
}

// The fetched lists of `node` that are loaded.
std::size_t LoadedLists(CNode& node) {
    std::size_t loaded = 0;
    for (std::size_t i = 0; i < node.theListReceiveList.GetSize(); ++i) {
        auto* list =
            dynamic_cast<CReceiveDownNodeSock*>(node.theListReceiveList.GetAt(i)->GetDataSock());
        if (list && list->IsListLoaded())
            ++loaded;
    }
    return loaded;
}

// Waits, handling events, until `lists` lists are loaded or `seconds` pass.
bool WaitForLists(CNode& node, std::size_t lists, double seconds) {
    const double end = Now() + seconds;
    while (LoadedLists(node) < lists) {
        if (Now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A tree of `files` empty-looking files (sizes set, no blocks written) in
// `folders` folders, named as a music collection is.
void MakeTree(const std::string& root, int files, int folders) {
    const int perFolder = std::max(1, files / folders);
    std::string folder;
    for (int i = 0; i < files; ++i) {
        if (i % perFolder == 0) {
            folder = root + "/artist " + std::to_string(i / perFolder % 997) + " album " +
                     std::to_string(i / perFolder);
            ::mkdir(folder.c_str(), 0755);
        }
        const std::string path =
            folder + "/" + std::to_string(i % perFolder) + " song " + std::to_string(i) + ".ogg";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            (void)::ftruncate(fd, 1000 + (i * 7919L) % 9000000);
            ::close(fd);
        }
    }
}

// --many N: N nodes in this process, each sharing 100 files, their ports on
// standard output, until standard input closes.
int RunMany(int count) {
    std::vector<std::unique_ptr<BenchNode>> nodes;
    std::vector<std::unique_ptr<CNodeActions>> actions;
    for (int n = 0; n < count; ++n) {
        nodes.push_back(std::make_unique<BenchNode>("many" + std::to_string(n), 10000000));
        const std::string share = nodes.back()->Folder() + "share";
        MakeDirs(share);
        for (int i = 0; i < 100; ++i)
            std::ofstream(share + "/node " + std::to_string(n) + " file " + std::to_string(i) +
                          ".txt")
                << "x";
        actions.push_back(std::make_unique<CNodeActions>(**nodes.back()));
        (void)actions.back()->Shares().AddShareFolder(share);
        std::printf("port %d\n", (*nodes.back())->theListenSock.LocalPort());
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc > 2 && std::string(argv[1]) == "--many") {
        QCoreApplication app(argc, argv);
        return RunMany(std::atoi(argv[2]));
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_million TOVREL-NODE [FILES [FOLDERS [NODES]]]\n");
        return 2;
    }
    QApplication app(argc, argv);
    g_nodeProgram = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int folders = argc > 3 ? std::atoi(argv[3]) : 10000;
    const int manyNodes = argc > 4 ? std::atoi(argv[4]) : 200;

    // The tree, and the reference: find with sizes and times, cache warm.
    Node up("million", 100000000, 5);
    const std::string share = up.Folder() + "/share";
    ::mkdir(share.c_str(), 0755);
    double t = Now();
    MakeTree(share, files, folders);
    std::printf("tree of %d files in %d folders made in %.1f s\n", files, folders, Now() - t);
    std::fflush(stdout);
    const std::string find = "find '" + share + "' -printf '%p %s %T@\\n' > /dev/null";
    std::vector<double> reference;
    std::vector<double> referenceCpu;
    for (int run = 0; run < 3; ++run) {
        const double c = ChildrenCpuSeconds();
        t = Now();
        (void)std::system(find.c_str());
        reference.push_back(Now() - t);
        referenceCpu.push_back(ChildrenCpuSeconds() - c);
    }
    std::sort(reference.begin(), reference.end());
    std::sort(referenceCpu.begin(), referenceCpu.end());

    // The scan and the list file, in the sharing node: the first share, then
    // two rebuilds.
    std::vector<double> scans;
    std::vector<double> scansCpu;
    for (int run = 0; run < 3; ++run) {
        const double c = CpuSeconds(up.Pid());
        t = Now();
        up.Send(run == 0 ? "share " + share : std::string("rebuild-share"));
        up.WaitFor("share", 600);
        scans.push_back(Now() - t);
        scansCpu.push_back(CpuSeconds(up.Pid()) - c);
    }
    std::sort(scans.begin(), scans.end());
    std::sort(scansCpu.begin(), scansCpu.end());
    Row("scan of " + std::to_string(files) + " files, list file written (s)", scans[1],
        reference[1], "s", "<= 2x find");
    Row("  the same in CPU time, against find's (s)", scansCpu[1], referenceCpu[1], "s",
        "<= 2x find");
    Row("  resident memory of the sharing node after it (MB)",
        static_cast<double>(ResidentKb(up.Pid())) / 1024, 0, "MB", "(for information)");

    // The fetching node and its window.
    BenchNode down("window", 100000000);
    CNodeActions actions(*down);
    QWidget host;
    auto* page = new CTabDlgSearch(actions, &host);
    page->CreateModeless(&host);
    host.resize(1000, 700);
    page->setGeometry(0, 0, 1000, 700);
    host.show();
    QApplication::processEvents();
    const long baseKb = SelfResidentKb();
    LoopWatch watch;

    // The list fetched, loaded, and shown whole in the search page.
    (void)actions.Nodes().AddNode("127.0.0.1", up.Port(), "million");
    t = Now();
    (void)actions.Lists().RequestLists(NodeList::Registered, 0);
    // When its bytes are all in (the row reads complete) and when it is loaded.
    double transferred = 0;
    const double deadline = Now() + 600;
    while (LoadedLists(*down) < 1 && Now() < deadline) {
        if (!transferred && down->theListReceiveList.GetSize() > 0) {
            auto* sock = dynamic_cast<CReceiveDownNodeSock*>(
                down->theListReceiveList.GetAt(0)->GetDataSock());
            if (sock && sock->GetState() == kStateComplete)
                transferred = Now() - t;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const bool arrived = LoadedLists(*down) >= 1;
    const double loaded = Now() - t;
    const double loadLongest = watch.LongestMs();
    const double loadLongestCpu = watch.LongestCpuMs();
    watch.Reset();
    page->AddSearch(actions.Lists().BrowseKeyword(0));
    CTabDlgSearchChild& browse = *page->ResultPage(page->TabCount() - 1);
    QApplication::processEvents();
    browse.List().viewport()->repaint();
    const double shown = Now() - t;
    QApplication::processEvents(); // a tick of the watch after the last paint
    const double showLongest = watch.LongestMs();
    const double showLongestCpu = watch.LongestCpuMs();
    const auto rows = static_cast<std::size_t>(browse.List().Model()->rowCount());
    // The list file in place in the sharing node (the newest of UpList/UpFile0001...).
    double listBytes = 0;
    if (DIR* dir = ::opendir((up.Folder() + "/UpList").c_str())) {
        std::string newest;
        while (dirent* entry = ::readdir(dir)) {
            if (std::string(entry->d_name).rfind("UpFile", 0) == 0)
                newest = std::max(newest, std::string(entry->d_name));
        }
        ::closedir(dir);
        struct stat file {};
        if (!newest.empty() && ::stat((up.Folder() + "/UpList/" + newest).c_str(), &file) == 0)
            listBytes = static_cast<double>(file.st_size);
    }
    Row(std::string(arrived ? "" : "(not all arrived) ") +
            "list fetched and loaded, request to loaded (s)",
        loaded, 15, "s", "(for information)");
    Row("  of it, request to all its bytes in (s)", transferred, 15, "s", "(for information)");
    Row("  and shown whole in the search page, " + std::to_string(rows) + " rows (s)", shown, 15,
        "s", "<= 15 s");
    Row("  longest the window's event loop was held while it came (ms)", loadLongest, 100, "ms",
        "<= 100 ms");
    Row("    the same in CPU time of the window's thread (ms)", loadLongestCpu, 100, "ms",
        "<= 100 ms");
    Row("  longest it was held while it was shown (ms)", showLongest, 100, "ms", "<= 100 ms");
    Row("    the same in CPU time of the window's thread (ms)", showLongestCpu, 100, "ms",
        "<= 100 ms");
    // Where the time of showing it goes, on a tab of its own: the engine's
    // search, the model's rows, the view's layout, one paint (CPU time).
    {
        page->AddSearch("no such file");
        CUIListShareFile& list = page->ResultPage(page->TabCount() - 1)->List();
        double c = CpuMs();
        auto found = actions.Search().ShowMatches(actions.Lists().BrowseKeyword(0));
        const double engine = CpuMs() - c;
        c = CpuMs();
        list.AddHits(std::move(found));
        const double model = CpuMs() - c;
        c = CpuMs();
        QApplication::processEvents();
        const double layout = CpuMs() - c;
        c = CpuMs();
        list.viewport()->repaint();
        const double paint = CpuMs() - c;
        std::printf("showing it, CPU ms: engine %.1f, model %.1f, layout %.1f, paint %.1f\n",
                    engine, model, layout, paint);
        page->DeleteSelectedTab();
        QApplication::processEvents();
    }
    const double residentMb = static_cast<double>(SelfResidentKb()) / 1024;
    Row("resident memory of the window with it shown (MB)", residentMb, listBytes / 1048576, "MB",
        "<= 4x the list file");
    Row("  of it, grown since before the fetch (MB)",
        residentMb - static_cast<double>(baseKb) / 1024, listBytes / 1048576, "MB",
        "(for information)");
    // The quick filter's keys, made while the window is idle after the rows
    // are shown.
    watch.Reset();
    for (const double end = Now() + 120; !browse.List().Model()->FilterKeysMade() && Now() < end;)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Row("  and once the quick filter's keys are made while idle (MB)",
        static_cast<double>(SelfResidentKb()) / 1024, listBytes / 1048576, "MB",
        "<= 4x the list file");
    Row("  longest the event loop was held while they were made (ms)", watch.LongestMs(), 100, "ms",
        "<= 100 ms");
    Row("    the same in CPU time of the window's thread (ms)", watch.LongestCpuMs(), 100, "ms",
        "<= 100 ms");

    // A search over it, typed to shown: a word in a twentieth of the rows,
    // then one row.
    for (const char* keyword : {"song 42", "song 424242"}) {
        std::vector<double> times;
        double longest = 0;
        std::size_t hits = 0;
        for (int run = 0; run < 5; ++run) {
            page->KeywordEdit().setText(QString::fromUtf8(keyword));
            page->KeywordEdit().setFocus();
            watch.Reset();
            t = Now();
            PressEnter(&page->KeywordEdit());
            CTabDlgSearchChild& result = *page->ResultPage(page->TabCount() - 1);
            QApplication::processEvents();
            result.List().viewport()->repaint();
            times.push_back(Now() - t);
            longest = std::max(longest, watch.LongestMs());
            hits = static_cast<std::size_t>(result.List().Model()->rowCount());
            page->DeleteSelectedTab();
            QApplication::processEvents();
        }
        std::sort(times.begin(), times.end());
        Row("search \"" + std::string(keyword) + "\", typed to " + std::to_string(hits) +
                " results shown (ms)",
            times[2] * 1000, 300, "ms", "<= 300 ms");
    }

    // Many nodes asked for their lists at once.
    QProcess many;
    many.start(QCoreApplication::applicationFilePath(), {"--many", QString::number(manyNodes)});
    many.waitForStarted(10000);
    std::vector<int> ports;
    std::string pending;
    const double readyBy = Now() + 600;
    for (bool ready = false; !ready && Now() < readyBy;) {
        many.waitForReadyRead(100);
        pending += many.readAllStandardOutput().toStdString();
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.rfind("port ", 0) == 0)
                ports.push_back(std::stoi(line.substr(5)));
            ready = ready || line == "ready";
        }
    }
    const std::size_t before = LoadedLists(*down);
    for (int port : ports)
        (void)actions.Nodes().AddNode("127.0.0.1", port, "many");
    watch.Reset();
    t = Now();
    for (std::size_t i = 1; i <= ports.size(); ++i)
        (void)actions.Lists().RequestLists(NodeList::Registered, i);
    WaitForLists(*down, before + ports.size(), 600);
    const double manyTook = Now() - t;
    const std::size_t manyArrived = LoadedLists(*down) - before;
    Row(std::to_string(manyArrived) + " of " + std::to_string(ports.size()) +
            " lists asked at once, all arrived (s)",
        manyTook, 0, "s", "all arrive");
    Row("  longest the window's event loop was held meanwhile (ms)", watch.LongestMs(), 100, "ms",
        "<= 100 ms");
    Row("    the same in CPU time of the window's thread (ms)", watch.LongestCpuMs(), 100, "ms",
        "<= 100 ms");
    many.closeWriteChannel();
    if (!many.waitForFinished(60000))
        many.kill();
    return 0;
}
