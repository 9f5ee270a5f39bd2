// The search page in the window, offscreen: how long a search over 100
// fetched lists of 5000 rows takes from the key press until its results are
// in the result list's model and shown, and how long sorting them by a column
// takes. Timed in process; prints rows of the same table as bench_suite.
//
//   bench_search_page        (QT_QPA_PLATFORM=offscreen is set when unset)
#include "BenchNode.h"

#include "app/CNodeActions.h"
#include "net/CBaseSockOpe.h"
#include "net/CReceiveDownNodeSock.h"
#include "pages/CTabDlgSearch.h"
#include "pages/CTabDlgSearchChild.h"
#include "platform/Clock.h"
#include "store/CCSVWriteHandle.h"
#include "ui/CUIListShareFile.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <tuple>
#include <vector>

namespace {

double NowMs() {
    return static_cast<double>(platform::MonotonicMicros()) / 1e3;
}

// CPU time of this thread (user and system): what the page costs, whatever
// else the machine runs at the same time.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Row(const std::string& figure, double measured, double reference, const std::string& unit,
         const std::string& target) {
    std::printf("| %-62s | %14.3f | %14.3f | %-6s | %7.3f | %-22s |\n", figure.c_str(), measured,
                reference, unit.c_str(), reference > 0 ? measured / reference : 0, target.c_str());
    std::fflush(stdout);
}

// Everything the window would do before the user sees the change: pending
// events (the view's layout) and one paint of the result list.
void Settle(CTabDlgSearchChild& page) {
    QApplication::processEvents();
    page.List().viewport()->repaint();
}

void PressEnter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    BenchNode node("search", 100000000);
    // One list file of 5000 rows, loaded 100 times as 100 fetched lists (the
    // rows of the engine's search benchmark).
    CCSVWriteHandle rows;
    rows.push_back({"0"});
    for (int i = 0; i < 5000; ++i)
        rows.push_back({"Artist " + std::to_string(i % 97) + " - Song " + std::to_string(i) +
                            (i % 7 ? ".mp3" : " live.mp3"),
                        std::to_string(1000 + (i * 7919) % 9000000),
                        "/share/music/f" + std::to_string(i) + ".mp3",
                        std::to_string(1197600000 + i), "100", "peer"});
    const std::string text = rows.FormatRows();
    for (int i = 0; i < 100; ++i) {
        const std::string path = node.Folder() + "list" + std::to_string(i);
        std::ofstream(path) << text;
        auto* receiver = new CReceiveDownNodeSock(*node);
        receiver->SetPeerAddress("10.0.0." + std::to_string(i), 100, "peer");
        node->theListReceiveList.Add(new CBaseSockOpe(nullptr, receiver));
        receiver->LoadListFile(path);
        while (!receiver->IsListLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    CNodeActions actions(*node);
    QWidget host;
    auto* page = new CTabDlgSearch(*node, actions, &host);
    page->CreateModeless(&host);
    host.resize(1000, 700);
    page->setGeometry(0, 0, 1000, 700);
    host.show();
    QApplication::processEvents();

    // Wall time, and the page's CPU time beside it (other programs on the
    // machine stretch the first, hardly the second).
    std::vector<double> search, sortName, sortSize, searchCpu, sortNameCpu, sortSizeCpu;
    std::size_t hits = 0;
    for (int run = 0; run < 5; ++run) {
        page->KeywordEdit().setText(QStringLiteral("artist mp3 -live"));
        page->KeywordEdit().setFocus();
        double t = NowMs();
        double c = CpuMs();
        PressEnter(&page->KeywordEdit());
        CTabDlgSearchChild& result = *page->ResultPage(page->TabCount() - 1);
        Settle(result);
        search.push_back(NowMs() - t);
        searchCpu.push_back(CpuMs() - c);
        hits = static_cast<std::size_t>(result.List().Model()->rowCount());

        // A click on a header, as the user sorts.
        for (auto [column, times, cpu] :
             {std::tuple{0, &sortName, &sortNameCpu}, std::tuple{1, &sortSize, &sortSizeCpu}}) {
            t = NowMs();
            c = CpuMs();
            result.List().header()->sectionClicked(column);
            Settle(result);
            times->push_back(NowMs() - t);
            cpu->push_back(CpuMs() - c);
        }
        page->DeleteSelectedTab();
        QApplication::processEvents();
    }
    // Where the time goes, step by step on a fresh tab: the engine's search,
    // the model's rows, the view's layout, one paint.
    std::vector<double> engine, model, layout, paint;
    for (int run = 0; run < 5; ++run) {
        page->AddSearch("no such file");
        CUIListShareFile& list = page->ResultPage(page->TabCount() - 1)->List();
        double t = CpuMs();
        auto found = actions.Search().ShowMatches("artist mp3 -live");
        engine.push_back(CpuMs() - t);
        t = CpuMs();
        list.AddHits(std::move(found));
        model.push_back(CpuMs() - t);
        t = CpuMs();
        QApplication::processEvents();
        layout.push_back(CpuMs() - t);
        t = CpuMs();
        list.viewport()->repaint();
        paint.push_back(CpuMs() - t);
        page->DeleteSelectedTab();
        QApplication::processEvents();
    }
    Row("search page, key press to " + std::to_string(hits) + " results shown (ms)", Median(search),
        100, "ms", "< 100 ms");
    Row("  the same, CPU time of the page (ms)", Median(searchCpu), 100, "ms", "(for information)");
    Row("search page, sorting them by name (ms)", Median(sortName), 300, "ms", "< 300 ms");
    Row("  the same, CPU time of the page (ms)", Median(sortNameCpu), 300, "ms",
        "(for information)");
    Row("search page, sorting them by size (ms)", Median(sortSize), 300, "ms", "< 300 ms");
    Row("  the same, CPU time of the page (ms)", Median(sortSizeCpu), 300, "ms",
        "(for information)");
    std::printf("breakdown (CPU ms): engine %.1f, model %.1f, layout %.1f, paint %.1f\n",
                Median(engine), Median(model), Median(layout), Median(paint));
    return 0;
}
