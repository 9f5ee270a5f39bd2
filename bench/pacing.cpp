// One line at a set bandwidth, both nodes set to it: bytes per second over
// the whole transfer (at least 5 s) against the bandwidth.
//
//   bench_pacing [SECONDS] [BANDWIDTH ...]
#include "BenchNode.h"
#include "net/CBaseReceiveSock.h"
#include "platform/Clock.h"
#include "store/CacheFiles.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// Each bandwidth gets a fresh pair of nodes. The file on "up" is sized to last `seconds` at that
// rate, and "down" downloads it while this loop samples the receive position.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 6;
    std::vector<int> bandwidths;
    for (int i = 2; i < argc; ++i)
        bandwidths.push_back(std::atoi(argv[i]));
    // With no bandwidths given, three rates are measured: 1, 10 and 100 million bytes per second.
    if (bandwidths.empty())
        bandwidths = {1000000, 10000000, 100000000};

    std::printf("%-44s %16s %16s %8s\n", "figure", "measured B/s", "reference B/s", "ratio");
    for (int bandwidth : bandwidths) {
        BenchNode up("up", bandwidth);
        BenchNode down("down", bandwidth);
        // The file holds the bandwidth times the duration, so at 1000000 B/s for the default 6 s
        // it is 6000000 bytes.
        const std::int64_t size = static_cast<std::int64_t>(bandwidth) * seconds;
        MakeFile(up.Folder() + "file.bin", size);
        CCSVServerFolderList& folders = up->theFileSendList.GetFolderList();
        // Folder() ends in a separator, since "file.bin" is appended to it directly, so one
        // character is cut before the folder is added.
        folders.AddFolder(up.Folder().substr(0, up.Folder().size() - 1));
        folders.Save();
        // The shared list is rebuilt from the saved folders so that it already holds file.bin when
        // "down" asks for it.
        up->theSharedFileList.Rebuild(folders);
        CStringArrayData row{"file.bin",
                             std::to_string(size),
                             up.Folder() + "file.bin",
                             "0",
                             std::to_string(up->GetFilePort()),
                             "up",
                             "127.0.0.1"};
        // This download is the receive list's only entry, which is why GetAt(0) is its socket.
        down->theFileReceiveList.StartDownload(row, *CachePathForRow(down->ProgramFolder(), row));
        auto* receiver =
            dynamic_cast<CBaseReceiveSock*>(down->theFileReceiveList.GetAt(0)->GetDataSock());

        // Start latency: from the request to the first byte. Pacing: from the
        // first byte to the last, over the bytes after the first read.
        std::uint64_t requested = 0;
        std::uint64_t first = 0;
        std::int64_t firstPosition = 0;
        std::uint64_t end = 0;
        // The deadline is three times the nominal duration plus 10 s, so 28 s for 6 s.
        const std::uint64_t limit = platform::MonotonicMicros() +
                                    static_cast<std::uint64_t>(seconds) * 3000000u + 10000000u;
        while (platform::MonotonicMicros() < limit) {
            // Events are handled for at most 1 ms per pass, so the position is sampled about every
            // millisecond.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            std::int64_t position = receiver->GetItemInfo().GetPosition();
            if (!requested && receiver->GetState() == kStateWaiting)
                requested = platform::MonotonicMicros();
            if (requested && !first && position > 0) {
                first = platform::MonotonicMicros();
                firstPosition = position;
            }
            // The loop ends once the whole size has arrived; if the deadline passes first, end
            // stays 0.
            if (first && position >= size) {
                end = platform::MonotonicMicros();
                break;
            }
        }
        // The bytes of the first read are left out because they arrived before `first`. The result
        // is 0 when the transfer never ended.
        double rate = end > first ? static_cast<double>(size - firstPosition) /
                                        (static_cast<double>(end - first) / 1e6)
                                  : 0.0;
        // This rate also counts the start latency, so it is never above the pacing rate for the
        // same run.
        double overall =
            end ? static_cast<double>(size) / (static_cast<double>(end - requested) / 1e6) : 0.0;
        char label[80];
        std::snprintf(label, sizeof label, "one line at %d B/s, %d s: pacing", bandwidth, seconds);
        std::printf("%-44s %16.0f %16d %8.3f\n", label, rate, bandwidth, rate / bandwidth);
        std::snprintf(label, sizeof label, "  the same from the request (start %.0f ms)",
                      static_cast<double>(first - requested) / 1000.0);
        std::printf("%-44s %16.0f %16d %8.3f\n", label, overall, bandwidth, overall / bandwidth);
    }
    return 0;
}
