// The search page in the window, offscreen: how long a search over 100
// fetched lists of 5000 rows takes from the key press until its results are
// in the result list's model and shown, how long sorting them by a column
// takes, and how long a key press in the result tab's quick filter takes until
// the rows it leaves are shown. Timed in process; prints rows of the same
// table as bench_suite.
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
#include "ui/CListFilterEdit.h"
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

void PressKey(QWidget* widget, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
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
    auto* page = new CTabDlgSearch(actions, &host);
    page->CreateModeless(&host);
    host.resize(1000, 700);
    page->setGeometry(0, 0, 1000, 700);
    host.show();
    QApplication::processEvents();

    // Wall time, and the page's CPU time beside it (other programs on the
    // machine stretch the first, hardly the second).
    std::vector<double> search, sortName, sortSize, searchCpu, sortNameCpu, sortSizeCpu;
    // The quick filter: the keys made while the window is idle after the
    // results came, the first key press once they are made, the further
    // ones, Escape; and a first key press typed before any key is made.
    std::vector<double> idleKeys, idleSlice, firstKey, firstKeyCpu, nextKey, nextKeyCpu, clear,
        clearCpu, eagerKey, eagerKeyCpu;
    std::size_t hits = 0;
    std::size_t filtered = 0;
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
    // The quick filter over the same results, on tabs of their own (after
    // the figures above, so that its memory does not weigh on them).
    for (int run = 0; run < 5; ++run) {
        page->KeywordEdit().setText(QStringLiteral("artist mp3 -live"));
        PressEnter(&page->KeywordEdit());
        CTabDlgSearchChild& result = *page->ResultPage(page->TabCount() - 1);
        Settle(result);
        double t = 0;
        double c = 0;
        // The user reads the results; meanwhile the filter keys are made.
        {
            double sliceMax = 0;
            double idle = 0;
            while (!result.List().Model()->FilterKeysMade()) {
                c = CpuMs();
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                const double spent = CpuMs() - c;
                idle += spent;
                sliceMax = std::max(sliceMax, spent);
            }
            idleKeys.push_back(idle);
            idleSlice.push_back(sliceMax);
        }
        // "song 42" typed into the filter one key at a time, then Escape.
        CListFilterEdit& field = *result.QuickFilter();
        field.FocusAndSelect();
        const QString typed = QStringLiteral("song 42");
        for (int i = 0; i < typed.size(); ++i) {
            t = NowMs();
            c = CpuMs();
            PressKey(&field, typed[i].toUpper().unicode(), typed.mid(i, 1));
            Settle(result);
            (i == 0 ? firstKey : nextKey).push_back(NowMs() - t);
            (i == 0 ? firstKeyCpu : nextKeyCpu).push_back(CpuMs() - c);
        }
        filtered = static_cast<std::size_t>(result.List().VisibleCount());
        t = NowMs();
        c = CpuMs();
        PressKey(&field, Qt::Key_Escape, QString());
        Settle(result);
        clear.push_back(NowMs() - t);
        clearCpu.push_back(CpuMs() - c);
        page->DeleteSelectedTab();
        QApplication::processEvents();

        // The same search, and a key typed in the filter before the window
        // was idle at all: every key is made by that key press.
        page->KeywordEdit().setText(QStringLiteral("artist mp3 -live"));
        PressEnter(&page->KeywordEdit());
        CTabDlgSearchChild& again = *page->ResultPage(page->TabCount() - 1);
        again.List().Model()->SetMakeKeysWhenIdle(false);
        Settle(again);
        again.QuickFilter()->FocusAndSelect();
        t = NowMs();
        c = CpuMs();
        PressKey(again.QuickFilter(), Qt::Key_S, QStringLiteral("s"));
        Settle(again);
        eagerKey.push_back(NowMs() - t);
        eagerKeyCpu.push_back(CpuMs() - c);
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
    Row("quick filter: keys made while idle after the results (CPU ms)", Median(idleKeys), 0, "ms",
        "(for information)");
    Row("  the longest the idle work held the window at a time (CPU ms)", Median(idleSlice), 16,
        "ms", "(for information)");
    Row("quick filter over them, first key press to rows shown (ms)", Median(firstKey), 100, "ms",
        "< 100 ms");
    Row("  the same, CPU time of the page (ms)", Median(firstKeyCpu), 100, "ms",
        "(for information)");
    Row("quick filter, each further key press to rows shown (ms)", Median(nextKey), 100, "ms",
        "< 100 ms");
    Row("  the same, CPU time of the page (ms)", Median(nextKeyCpu), 100, "ms",
        "(for information)");
    Row("  the slowest further key press (ms)",
        nextKey.empty() ? 0 : *std::max_element(nextKey.begin(), nextKey.end()), 100, "ms",
        "< 100 ms");
    Row("quick filter, Escape to all rows shown again (ms)", Median(clear), 100, "ms", "< 100 ms");
    Row("quick filter, a key typed before any idle time (keys made) (ms)", Median(eagerKey), 100,
        "ms", "(worst case)");
    Row("  the same, CPU time of the page (ms)", Median(eagerKeyCpu), 100, "ms",
        "(for information)");
    std::printf("quick filter: \"song 42\" leaves %zu of %zu rows\n", filtered, hits);
    std::printf("breakdown (CPU ms): engine %.1f, model %.1f, layout %.1f, paint %.1f\n",
                Median(engine), Median(model), Median(layout), Median(paint));
    return 0;
}
