/*
 * Checks the progress file kept beside each cache file under the same name plus .prog. It is a
 * 64-byte header whose first four bytes hold the user count, low byte first, followed by one state
 * byte per 1000000-byte block: 0 free, 1 held by a running line, 2 complete. CFileShareProg opens
 * it for a data size; FindStart picks the block a new line starts on, TakeCurrent marks it held,
 * and WriteProgress marks blocks complete as bytes land. CFileShareOpe pairs it with the data file
 * so that Write stops at another line's block or at the end of the file. The cache naming helpers
 * are checked last.
 */
#include "store/CFileShareOpe.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

namespace {

// The block size the tests assume: a 2500000-byte file has three blocks.
constexpr std::int64_t kBlock = 1000000;

// Returns the state bytes, which are everything past the 64-byte header.
std::string States(const std::string& progPath) {
    return ReadBytes(progPath).substr(64);
}

// Replaces the progress file with a zero header whose lowest byte is the user count, followed by
// the given state bytes.
void SetStates(const std::string& progPath, const std::string& states, int users = 0) {
    std::string bytes(64, '\0');
    bytes[0] = static_cast<char>(users);
    WriteBytes(progPath, bytes + states);
}

} // namespace

TEST(ProgressFile, ANewDownloadGetsAHeaderAndOneZeroPerBlock) {
    TempFolder dir;
    CFileShareOpe pair;
    ASSERT_TRUE(pair.Open(dir / "f__incomplete__2500000", 2500000));
    // 2500000 bytes round up to three blocks, so the file is the 64-byte header plus three zero
    // states, 67 bytes; the data file is given its full size at once.
    EXPECT_EQ(ReadBytes(dir / "f__incomplete__2500000.prog"), std::string(67, '\0'));
    EXPECT_EQ(FileSizeOf(dir / "f__incomplete__2500000"), 2500000);
    EXPECT_EQ(pair.GetProg().FindStart(), 0);
    EXPECT_EQ(pair.GetProg().BlockCount(), 3);
    // IncUserCount returns the new count and writes it to the header straight away, low byte
    // first.
    EXPECT_EQ(pair.GetProg().IncUserCount(), 1);
    EXPECT_EQ(ReadBytes(dir / "f__incomplete__2500000.prog").substr(0, 4),
              std::string("\x01\0\0\0", 4));
    pair.Close();
    CFileShareOpe again;
    // The size passed is the data size even when the .prog path is given.
    ASSERT_TRUE(again.Open(dir / "f__incomplete__2500000.prog", 2500000))
        << "a .prog path names its data file";
    EXPECT_EQ(again.GetPath(), dir / "f__incomplete__2500000");
}

TEST(ProgressFile, ALineStartsInTheLongestRunOfFreeBlocks) {
    // States: 0 free, 1 held by a running line, 2 complete; the expected
    // start is a block index, -1 when nothing is free.
    struct Case {
        const char* what;
        std::string states;
        std::int64_t expected;
    } cases[] = {
        {"a new download", std::string(10, '\0'), 0},
        {"one line at block 0: the second takes the middle of the rest",
         std::string("\x01") + std::string(10, '\0'), 6},
        {"two lines: the third halves the first of the two equal runs",
         std::string("\x01\0\0\0\0\x01\0\0\0\0", 10), 3},
        {"three lines: the fourth halves the longest run",
         std::string("\x01\0\0\x01\0\0\0\x01\0\0\0\0\0\0", 14), 11},
        {"the run after a complete block starts at its beginning",
         std::string("\x02\x02\0\0\0\0\0", 7), 2},
        {"a line two blocks before the run does not count", std::string("\x01\x02\0\0\0\0", 6), 2},
        {"a resume with several holes fills the largest first",
         std::string("\x02\0\0\x02\0\0\0\0\x02\x02\0\0\0", 13), 4},
        {"a resume whose largest hole opens the file", std::string("\0\0\0\x02\0\x02\0\0", 8), 0},
        {"the last free block, after a complete one", std::string("\x02\x02\x02\x02\0", 5), 4},
        {"the last free block, after a running line", std::string("\x02\x02\x02\x01\0", 5), 4},
        {"nothing free", std::string("\x02\x01\x02\x02", 4), -1},
        {"no blocks at all", std::string(), -1},
    };
    // FindStart takes the longest run of free blocks, the first of equal runs. After a running
    // line it returns the run's middle, start plus half its length; otherwise it returns the run's
    // first block. With three lines on 14 blocks the longest run is 8 to 13, six blocks, so the
    // start is 8 + 6 / 2 = 11. After two complete blocks followed by five free ones it is 2.
    for (const auto& c : cases) {
        TempFolder dir;
        SetStates(dir / "d.prog", c.states);
        CFileShareProg prog;
        // One state byte per block, so the size is the state count times kBlock.
        ASSERT_TRUE(prog.Open(dir / "d", static_cast<std::int64_t>(c.states.size()) * kBlock))
            << c.what;
        EXPECT_EQ(prog.FindStart(), c.expected < 0 ? -1 : c.expected * kBlock) << c.what;
        EXPECT_EQ(States(dir / "d.prog"), c.states) << c.what << ": looking changes nothing";
        if (c.expected >= 0) {
            // Only TakeCurrent writes: it marks the block FindStart last chose as held.
            prog.TakeCurrent();
            EXPECT_EQ(States(dir / "d.prog")[static_cast<std::size_t>(c.expected)], '\x01')
                << c.what << ": the line holds the block it starts on";
        }
    }
}

TEST(ProgressFile, FiveLinesSplitAFileIntoRunsOfTheirOwn) {
    // Lines opened one after another on one file: each takes a block no
    // other holds, and a line ahead keeps the blocks up to the next line.
    TempFolder dir;
    CFileShareProg lines[5];
    std::vector<std::int64_t> starts;
    for (auto& line : lines) {
        ASSERT_TRUE(line.Open(dir / "d", 1000 * kBlock));
        starts.push_back(line.FindStart() / kBlock);
        line.TakeCurrent();
    }
    // Each pick follows the middle rule. The first is 0 on the empty file, then 1 + 999 / 2 = 500.
    // Next comes the first of the two 499-block runs, 1 + 499 / 2 = 250, then 501 + 499 / 2 = 750
    // in the longest run left. Last, the first of four 249-block runs gives 1 + 249 / 2 = 125.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 500, 250, 750, 125}));
    // CountTaken sees the blocks the other four lines took, not only its own.
    EXPECT_EQ(lines[0].CountTaken(), 5);
}

TEST(ProgressFile, WriteProgressResults) {
    TempFolder dir;
    CFileShareProg prog;
    ASSERT_TRUE(prog.Open(dir / "d", 2500000));
    prog.TakeCurrent();
    // WriteProgress takes an offset and a length. A write inside the held block goes on; one that
    // crosses into the next block marks the first complete and takes the next while it is free.
    EXPECT_EQ(prog.WriteProgress(0, 500000), CFileShareProg::kGoOn);
    EXPECT_EQ(prog.WriteProgress(500000, 600000), CFileShareProg::kNextBlockTaken);
    EXPECT_EQ(States(dir / "d.prog"), std::string("\x02\x01\x00", 3));
    SetStates(dir / "d.prog", std::string("\x02\x01\x01", 3));
    EXPECT_EQ(prog.WriteProgress(1100000, 1000000), CFileShareProg::kStopHere)
        << "the next block is another line's";
    // This write ends at 2500000, the file's size, so it finishes the short last block and reports
    // the whole file done.
    EXPECT_EQ(prog.WriteProgress(2100000, 400000), CFileShareProg::kFileDone)
        << "the partial last block";
    EXPECT_EQ(States(dir / "d.prog")[2], '\x02');
    prog.Close();
    // Once closed, WriteProgress reports kNotOpen.
    EXPECT_EQ(prog.WriteProgress(0, 1), CFileShareProg::kNotOpen);
}

TEST(ProgressFile, WriteStopsAtABlockHeldByAnotherLine) {
    TempFolder dir;
    CFileShareOpe pair;
    ASSERT_TRUE(pair.Open(dir / "d", 3 * kBlock));
    pair.GetProg().TakeCurrent();
    SetStates(dir / "d.prog", std::string("\x01\x01\x00", 3));
    // One block plus 500 bytes from offset 0: the first block is written and marked complete, but
    // block 1 is held by another line, so Write stops at the boundary and returns false.
    std::string bytes(kBlock + 500, 'x');
    EXPECT_FALSE(pair.Write(reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                            static_cast<std::int64_t>(bytes.size())));
    std::string data = ReadBytes(dir / "d");
    EXPECT_EQ(data.substr(0, kBlock), std::string(kBlock, 'x'));
    EXPECT_EQ(data.substr(kBlock, 500), std::string(500, '\0')) << "nothing past the boundary";
    EXPECT_EQ(States(dir / "d.prog"), std::string("\x02\x01\x00", 3));
}

// The data file is 1000 bytes; a 1500-byte write from 0 and a 10-byte write at the end both fail,
// and neither grows the file.
TEST(ProgressFile, BytesBeyondTheSizeAreNeverWritten) {
    TempFolder dir;
    CFileShareOpe pair;
    ASSERT_TRUE(pair.Open(dir / "d", 1000));
    std::string bytes(1500, 'y');
    EXPECT_FALSE(pair.Write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, 1500));
    EXPECT_EQ(FileSizeOf(dir / "d"), 1000);
    EXPECT_FALSE(pair.Write(reinterpret_cast<const unsigned char*>(bytes.data()), 1000, 10));
    EXPECT_EQ(FileSizeOf(dir / "d"), 1000);
}

TEST(ProgressFile, ABlockIsRecordedCompleteOnlyAfterItsBytesAreWritten) {
    TempFolder dir;
    CFileShareOpe pair;
    ASSERT_TRUE(pair.Open(dir / "d", 2 * kBlock));
    pair.GetProg().TakeCurrent();
    // The data file cannot be written (closed under the pair's feet): the
    // block must not be marked complete.
    pair.GetDataFile().Close();
    std::string bytes(kBlock, 'z');
    EXPECT_FALSE(pair.Write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, kBlock));
    // WriteFailed reports that the data write itself failed, and the block stays at state 1, held,
    // not 2.
    EXPECT_TRUE(pair.WriteFailed());
    EXPECT_EQ(States(dir / "d.prog"), std::string("\x01\x00", 2));
}

// The user count of 2 is zeroed and the held block is freed, while the complete block keeps its
// state.
TEST(ProgressFile, ResetStaleProgressFreesTakenBlocksAndZeroesTheCount) {
    TempFolder dir;
    WriteBytes(dir / "f__incomplete__2500000", std::string(10, 'a'));
    SetStates(dir / "f__incomplete__2500000.prog", std::string("\x02\x01\x00", 3), 2);
    WriteBytes(dir / "other.txt", "not a progress file");
    ResetStaleProgress(dir.Path());
    std::string prog = ReadBytes(dir / "f__incomplete__2500000.prog");
    EXPECT_EQ(prog.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(prog.substr(64), std::string("\x02\x00\x00", 3));
}

TEST(ProgressFile, DamagedFilesAreReadWithoutReachingOutside) {
    TempFolder dir;
    // Shorter than its size calls for: two blocks for a three-block file.
    SetStates(dir / "d.prog", std::string("\x02\x00", 2));
    CFileShareOpe pair;
    ASSERT_TRUE(pair.Open(dir / "d", 3 * kBlock));
    // Block 0 is complete and block 1 is free, so FindStart offers block 1; block 2 has no state
    // byte at all.
    EXPECT_EQ(pair.GetProg().FindStart(), kBlock);
    pair.GetProg().TakeCurrent();
    std::string bytes(2 * kBlock, 'q');
    pair.Write(reinterpret_cast<const unsigned char*>(bytes.data()), kBlock, 2 * kBlock);
    // The write over blocks 1 and 2 does not add the missing state byte, so block 2 is never free
    // or complete, and FindStart then finds nothing.
    EXPECT_EQ(FileSizeOf(dir / "d.prog"), 66) << "the progress file is not grown";
    EXPECT_EQ(pair.GetProg().FindStart(), -1);
    EXPECT_LT(pair.GetProg().CountDone(), 3 * kBlock) << "so the file never counts as complete";
    pair.Close();

    // A header cut short: no blocks, an unreadable count.
    WriteBytes(dir / "e.prog", std::string(10, '\x7f'));
    CFileShareProg cut;
    ASSERT_TRUE(cut.Open(dir / "e", 5 * kBlock));
    EXPECT_EQ(cut.BlockCount(), 0);
    EXPECT_EQ(cut.FindStart(), -1);
    // The first four bytes are still read as the count even though the header is cut short.
    EXPECT_EQ(cut.GetUserCount(), 0x7f7f7f7f);
    cut.Close();

    // A header that holds the largest count: taking the file leaves it there.
    WriteBytes(dir / "f.prog", std::string("\xff\xff\xff\x7f", 4) + std::string(60, '\0') + '\0');
    CFileShareProg full;
    ASSERT_TRUE(full.Open(dir / "f", kBlock));
    // The header holds 0x7fffffff low byte first, followed by one free state for a one-block file.
    // IncUserCount stays at the largest count, and DecUserCount still steps down from it.
    EXPECT_EQ(full.IncUserCount(), 0x7fffffff);
    EXPECT_EQ(full.GetUserCount(), 0x7fffffff);
    EXPECT_EQ(full.DecUserCount(), 0x7ffffffe);
}

TEST(ProgressFile, ASizeBeyondWhatAFileCanHoldIsRefusedBeforeAnyFileIsMade) {
    TempFolder dir;
    for (std::int64_t size :
         {CFileShareProg::kMaxSize + 1, std::numeric_limits<std::int64_t>::max()}) {
        CFileShareOpe pair;
        // kMaxSize + 1 and the largest int64 are both refused, and neither the data file nor its
        // .prog appears.
        EXPECT_FALSE(pair.Open(dir / "huge", size)) << size;
        EXPECT_FALSE(PathExists(dir / "huge.prog")) << size;
        EXPECT_FALSE(PathExists(dir / "huge")) << size;
    }
}

TEST(ProgressFile, APathThatIsNotAbsoluteIsRefusedBeforeAnyFileIsMade) {
    // Tests run in a scratch working folder of their own: whatever a relative
    // path would make lands there.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // Empty paths, bare names, a relative folder and paths through . or .. are each refused by
    // both classes. The checks after each one find the working folder still empty and nothing made
    // beside it.
    for (const std::string path :
         {"", ".prog", "f__incomplete__10", "Cashe/f__incomplete__10", "./f", "../f"}) {
        CFileShareOpe pair;
        EXPECT_FALSE(pair.Open(path, 10)) << "[" << path << "]";
        EXPECT_FALSE(pair.IsOpen());
        CFileShareProg prog;
        EXPECT_FALSE(prog.Open(path, 10)) << "[" << path << "]";
        EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "[" << path << "]";
        EXPECT_FALSE(PathExists(cwd.parent_path().string() + "/f")) << "[" << path << "]";
        EXPECT_FALSE(PathExists(cwd.parent_path().string() + "/f.prog")) << "[" << path << "]";
    }
}

// CachePath joins the base folder, Cashe/, the name, __incomplete__ and the size, and
// StripIncomplete cuts that suffix while leaving other names alone. MakeUniqueName returns a free
// name as given; otherwise it adds (2), (3) and so on before the extension, which it lowercases.
// IsResumable needs the .prog beside the file.
TEST(CacheNames, PathsAndUniqueNames) {
    TempFolder dir;
    EXPECT_EQ(CachePath(dir.Path(), "movie.avi", 734003200),
              dir / "Cashe/movie.avi__incomplete__734003200");
    EXPECT_EQ(StripIncomplete("/c/movie.avi__incomplete__7"), "/c/movie.avi");
    EXPECT_EQ(StripIncomplete("/c/plain"), "/c/plain");
    EXPECT_EQ(MakeUniqueName(dir / "free.txt"), dir / "free.txt");
    WriteBytes(dir / "Movie.AVI", "1");
    EXPECT_EQ(MakeUniqueName(dir / "Movie.AVI"), dir / "Movie(2).avi");
    WriteBytes(dir / "Movie(2).avi", "2");
    EXPECT_EQ(MakeUniqueName(dir / "Movie.AVI"), dir / "Movie(3).avi");
    WriteBytes(dir / "x", "1");
    EXPECT_FALSE(IsResumable(dir / "x"));
    WriteBytes(dir / "x.prog", "1");
    EXPECT_TRUE(IsResumable(dir / "x"));
}

TEST(CacheNames, NamesFromPeersAreCutToTheirLastComponent) {
    TempFolder dir;
    struct Case {
        std::string name;
        const char* local; // nullptr: refused
    } cases[] = {
        {"a.TXT", "a.txt"},          {"../x", "x"},     {"a/b", "b"},   {"\\..\\y", "y"},
        {"C:\\dir\\f.bin", "f.bin"}, {"", nullptr},     {".", nullptr}, {"..", nullptr},
        {"dir/", nullptr},           {"x/..", nullptr},
    };
    for (const auto& c : cases) {
        // LocalFileName keeps only the last component of a peer's name and lowercases its
        // extension. A name that leaves nothing, or only . or .., is refused, and CachePathForRow
        // refuses the same rows. The row's second field, 10, is the size that ends the cache name.
        auto local = LocalFileName({c.name, "10"});
        if (!c.local) {
            EXPECT_FALSE(local) << c.name;
            EXPECT_FALSE(CachePathForRow(dir.Path(), {c.name, "10"})) << c.name;
            continue;
        }
        ASSERT_TRUE(local) << c.name;
        EXPECT_EQ(*local, c.local);
        EXPECT_EQ(*CachePathForRow(dir.Path(), {c.name, "10"}),
                  dir / (std::string("Cashe/") + c.local + "__incomplete__10"));
    }
}
