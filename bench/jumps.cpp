// Lines that meet, in engine time. A downloader node in this process fetches
// one file on five lines from a stand-in uploader that keeps the fixed
// 1000 ms before it answers a stop and writes bytes of the old run after its
// answer (as bytes still on their way would arrive), each line paced at a
// set number of bytes every 100 ms of engine time. The engine clock is
// driven as in the tests (TransferDriver), so the figure is the time the
// exchange itself costs (answers, jumps, new lines, ticks), free of the
// machine's load: request to finished file, against the paced rate.
//
//   bench_jumps
#include "net/CBaseReceiveSock.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/NodeFixture.h"
#include "support/SharingNode.h"
#include "support/StandInUploader.h"
#include "support/TransferDriver.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr std::int64_t kMB = 1000000;

void Figure(const char* what, std::int64_t size, int lines, std::size_t slice, double target) {
    const std::string bytes = TestBytes(static_cast<std::size_t>(size), 5);
    StandInUploader peer(bytes);
    peer.sliceBytes = slice;
    peer.staleBytes = 100000;
    peer.staleAfterMs = 300;
    TestNode down("down");
    down.Listen();
    FastLines(*down);
    down->theIniFileData.Client().SetLineNum(lines);
    down->Hub().ApplySettings();
    const CStringArrayData row = {"meet.bin", std::to_string(size),        "/share/meet.bin",
                                  "0",        std::to_string(peer.Port()), "standin",
                                  "127.0.0.1"};
    const std::string cache = *CachePathForRow(down->ProgramFolder(), row);
    for (int i = 0; i < lines; ++i)
        down->theFileReceiveList.StartDownload(row, cache);
    const std::string out = down.Dir() / "Output/meet.bin";
    TransferDriver driver(20);
    const bool done = driver.RunUntil([&] { return PathExists(out); }, 600000);
    const double seconds = driver.Spent() / 1000.0;
    const double rate = static_cast<double>(lines) * static_cast<double>(slice) * 10.0;
    const double ideal = static_cast<double>(size) / rate;
    const bool whole = done && ReadBytes(out) == bytes;
    std::printf("%-78s %8.1f s  ideal %6.1f s  ratio %.3f  target >= %.2f%s\n", what, seconds,
                ideal, ideal / seconds, target, whole ? "" : "  (NOT WHOLE)");
    std::printf("    stops answered %zu, jumps on the same connection %zu, new lines %zu\n",
                peer.Find("said _SENDSTOPOK").size(), peer.Find("heard _SENDINFO").size(),
                peer.Find("heard _SENDINIT").size() - static_cast<std::size_t>(lines));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("engine seconds, request to finished file, from an uploader that answers a stop "
                "after 1000 ms\n");
    Figure("60 MB, five lines of 0.8 MB/s (a 4 MB/s cap shared), fixed-wait uploader", 60 * kMB, 5,
           80000, 0.90);
    Figure("60 MB, five lines of 2 MB/s, fixed-wait uploader", 60 * kMB, 5, 200000, 0.90);
    Figure("300 MB, five lines of 2 MB/s, fixed-wait uploader", 300 * kMB, 5, 200000, 0.90);
    return 0;
}
