// Building the shared list of 5000 files and writing the list file, with the
// file system cache warm, against `find -printf` over the same tree.
//
//   bench_share_list [FILES]
#include "platform/Clock.h"
#include "store/CCSVServerFileList.h"
#include "store/CIniFileData.h"
#include "store/FileUtil.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Returns the wall time of one call to `work`, in seconds, from the steady clock.
double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This takes the middle element after sorting, so for the 7 runs it is index 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
    char pattern[] = "/tmp/tovrel-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX, and the trailing slash lets paths be appended directly.
    std::string root = std::string(::mkdtemp(pattern)) + "/";
    MakeDirs(root + "share");
    // 50 folders of 100 files each, a little like a real collection.
    for (int i = 0; i < files; ++i) {
        // Files are grouped by hundreds, so track250 goes to album2. That folder is made at i =
        // 200, before its first file.
        std::string folder = root + "share/album" + std::to_string(i / 100);
        if (i % 100 == 0)
            MakeDirs(folder);
        FILE* f = std::fopen((folder + "/track" + std::to_string(i) + ".ogg").c_str(), "w");
        std::fputs("x", f);
        std::fclose(f);
    }
    CIniFileData settings(root);
    CCSVServerFolderList folders(root);
    folders.AddFolder(root + "share");
    folders.Save();
    CCSVServerFileList list(root, &settings);

    std::vector<double> ours;
    std::vector<double> reference;
    // find stats every file and prints its path, size and time, with the output discarded. That
    // walk is the reference cost.
    const std::string find = "find " + root + "share -type f -printf '%p %s %T@\\n' > /dev/null";
    for (int run = 0; run < 7; ++run) {
        // The two measurements alternate within each run, so both see the same warm cache.
        ours.push_back(Seconds([&] { list.Rebuild(folders); }));
        reference.push_back(Seconds([&] { (void)std::system(find.c_str()); }));
    }
    double a = Median(ours);
    double b = Median(reference);
    std::printf("%-52s %12s %12s %8s\n", "figure", "measured", "reference", "ratio");
    std::printf("%-52s %10.4f s %10.4f s %8.2f\n",
                ("shared list of " + std::to_string(files) + " files, list file written").c_str(),
                a, b, a / b);
    // The row count leaves out the list's first entry.
    std::printf("rows: %zu, list file: %lld bytes\n", list.size() - 1,
                static_cast<long long>(list.ListFileSize()));
    // The root is passed without its trailing slash.
    ShellDelete(root.substr(0, root.size() - 1));
    return 0;
}
