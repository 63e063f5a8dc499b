/*
 * Checks how a run over a folder tree picks files, hands them to the rewrite and adds up the
 * results. The walk counts the candidates first; then each is skipped, declined, failed or
 * compressed, while records go out in batches through a checkpoint callback and progress goes to a
 * reporter. Two tests use real volumes and the real rewrite. The others replace clock, rewrite and
 * open-file lookup through an environment, so that batch sizes and time limits can be tested
 * exactly and without waiting.
 */
#include "CompressionTestSupport.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using namespace orvane::testing;
using namespace orvane::testing::compression;
namespace IPC = InPlaceCompression;

// Passed to each run as its start time, which the run stamps on its records.
const Date runStart(1'700'000'000);

// Makes a sparse file of `bytes` (zeros: it samples as very compressible) without writing
// its data, so that thousands cost next to nothing.
void sparseFile(const std::string& path, off_t bytes) {
    // Growing an empty file by ftruncate leaves a hole that reads as zeros. A failed ASSERT leaves
    // only this helper; the calling test carries on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, bytes), 0);
    ::close(fd);
}

// What one run called back with.
struct Calls {
    // One inner list for each call of the checkpoint, so both the number of handovers and their
    // sizes can be checked.
    std::vector<std::vector<CompressionRecord>> batches;
    // Files done, files in total and bytes saved so far, in the order of the calls.
    std::vector<std::tuple<int, int, std::int64_t>> progress;

    // The callbacks hold a pointer to this object, so it must stay where it is until the run has
    // returned.
    std::function<void(const std::vector<CompressionRecord>&)> checkpoint() {
        return [this](const std::vector<CompressionRecord>& batch) { batches.push_back(batch); };
    }
    std::function<void(int, int, std::int64_t)> reporter() {
        return [this](int done, int total, std::int64_t saved) {
            progress.emplace_back(done, total, saved);
        };
    }
};

using CompressionTreeOnBtrfs = OnBtrfsVolume;

// Seven files are written but six are counted: the one inside the app bundle is left out of the
// totals altogether. Two are compressed, and four are skipped: the one below the size limit, the
// noise, the log and the photo.
TEST_F(CompressionTreeOnBtrfs, CompressesWhatShrinksAndNotesWhatItPassesOver) {
    const std::string root = home + "/work";
    std::filesystem::create_directories(root + "/deeper");
    std::filesystem::create_directories(root + "/Editor.app/Contents");
    const std::string text = compressibleBytes(400'000);
    writeBytes(root + "/notes.txt", text);
    // The limit is inclusive: 32,768 bytes is compressed, while one byte less is passed over.
    writeBytes(root + "/deeper/smallest.txt", compressibleBytes(32'768));
    writeBytes(root + "/deeper/too-small.txt", compressibleBytes(32'767));
    writeBytes(root + "/noise.bin", randomBytes(400'000));
    // Log, photo and bundle content all hold the same text that shrinks well in notes.txt, so what
    // keeps them from being compressed is their name or place, not their bytes.
    writeBytes(root + "/server.log", text);
    writeBytes(root + "/photo.jpg", text);
    writeBytes(root + "/Editor.app/Contents/inside.txt", text);
    const struct stat noise = statusOf(root + "/noise.bin");

    Calls calls;
    const TreeCompressionResult result =
        IPC::compressTree(root, home, runStart, {}, std::make_shared<CompressionStop>(),
                          calls.checkpoint(), 0.25, calls.reporter());

    EXPECT_EQ(result.compressed, 2);
    EXPECT_EQ(result.skipped, 4);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_FALSE(result.stopped);
    // Records given to the checkpoint are not kept in the result too.
    EXPECT_TRUE(result.records.empty());
    ASSERT_EQ(calls.batches.size(), 1U);
    std::set<std::string> compressed;
    std::int64_t saved = 0;
    for (const CompressionRecord& record : calls.batches[0]) {
        compressed.insert(record.path);
        EXPECT_EQ(record.at, runStart);
        saved += record.before - record.after;
    }
    EXPECT_EQ(compressed,
              (std::set<std::string>{root + "/notes.txt", root + "/deeper/smallest.txt"}));
    EXPECT_EQ(result.saved, saved);
    EXPECT_GT(saved, 300'000);
    // Sorted because the order in which a directory is walked is not fixed. Only two of the four
    // skips leave a note; the small file and the photo are passed over silently.
    std::vector<std::string> notes = result.notes;
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "noise.bin: it would shrink by less than 10%",
                         "server.log: apps write to this kind of file all the time (database, "
                         "log), so it would soon expand again"}));
    // Only the noise is a decline, since its reason lies in its content. It is kept under the full
    // path with size and modification time in whole seconds, while the notes carry just the file
    // name.
    ASSERT_EQ(result.declined.size(), 1U);
    EXPECT_EQ(
        result.declined.at(root + "/noise.bin"),
        (CompressionDecline{400'000, noise.st_mtim.tv_sec, "it would shrink by less than 10%"}));
    ASSERT_FALSE(calls.progress.empty());
    // The first report comes before any file is handled and already knows the total; the last
    // carries the final sum. Skipped files count as done, hence 6 of 6.
    EXPECT_EQ(calls.progress.front(), std::make_tuple(0, 6, std::int64_t{0}));
    EXPECT_EQ(calls.progress.back(), std::make_tuple(6, 6, saved));

    EXPECT_TRUE(IPC::isCompressed(root + "/notes.txt"));
    EXPECT_TRUE(readBytes(root + "/notes.txt") == text);
    EXPECT_FALSE(IPC::isCompressed(root + "/Editor.app/Contents/inside.txt"));
    EXPECT_FALSE(IPC::isCompressed(root + "/server.log"));
    EXPECT_TRUE(hiddenCopies(home).empty());
}

TEST(CompressionTreeOnExt4, SkipsEveryFileWithTheFileSystemsNameAndLeavesNothing) {
    std::string why;
    const auto volume = compressionVolume(TestVolume::Kind::ext4, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const std::string home = volume->mountPoint();
    std::filesystem::create_directories(home + "/work");
    const std::string text = compressibleBytes(400'000);
    writeBytes(home + "/work/notes.txt", text);
    const struct stat before = statusOf(home + "/work/notes.txt");

    // Stop request, checkpoint and reporter may all be left empty.
    const TreeCompressionResult result =
        IPC::compressTree(home + "/work", home, runStart, {}, nullptr, {}, 0.25, {});

    EXPECT_EQ(result.compressed, 0);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.notes, (std::vector<std::string>{
                                "notes.txt: its disk (ext4) does not support compression"}));
    // The disk is the obstacle here, not the file, so the skip is noted but not kept as a decline.
    EXPECT_TRUE(result.declined.empty());
    EXPECT_TRUE(hiddenCopies(home).empty());
    EXPECT_EQ(statusOf(home + "/work/notes.txt").st_ino, before.st_ino);
    EXPECT_TRUE(readBytes(home + "/work/notes.txt") == text);
}

// Runs on an ordinary folder with a stand-in for the rewrite, to show the run's own rules.
class CompressionTree : public ::testing::Test {
protected:
    // The lambdas read the fixture's fields when they are called, so a test can set answer, tick
    // or the open files after this and still have them take effect.
    void SetUp() override {
        root = folder / "tree";
        std::filesystem::create_directories(root);
        // Time moves only here and in the rewrite below. With tick at 0, looking at the clock
        // leaves it where it is.
        environment.clock = [this] {
            now = now.addingSeconds(tick);
            return now;
        };
        environment.compress = [this](const std::string& path, const IPC::IsOpen& isOpen) {
            // Logs the call before anything is decided, so the list names the files the run passed
            // on to the rewrite, whatever came of them.
            rewritten.push_back(path);
            now = now.addingSeconds(secondsPerRewrite);
            if (isOpen(path)) {
                return CompressionOutcome::skipped("it is open in an app");
            }
            return answer(path);
        };
        environment.openFiles = [this] {
            ++openFileReads;
            return freshOpenFiles;
        };
    }

    // Uses the temporary folder as home. Calls and rewritten paths add up over several runs within
    // one test.
    TreeCompressionResult run(const std::string& item,
                              const std::shared_ptr<CompressionStop>& stop = nullptr) {
        return IPC::compressTree(item, folder.string(), runStart, initialOpenFiles, stop,
                                 calls.checkpoint(), 0.25, calls.reporter(), environment);
    }

    TemporaryFolder folder;
    std::string root;
    Date now{1'000};
    double secondsPerRewrite = 0;
    // Seconds that pass at every look at the clock.
    double tick = 0;
    // By default each rewrite claims to save 40,960 - 4,096 = 36,864 bytes, regardless of the real
    // size of the file.
    std::function<CompressionOutcome(const std::string&)> answer = [](const std::string&) {
        return CompressionOutcome::done(40'960, 4096);
    };
    std::set<std::string> initialOpenFiles;
    std::set<std::string> freshOpenFiles;
    int openFileReads = 0;
    std::vector<std::string> rewritten;
    IPC::TreeRunEnvironment environment;
    Calls calls;
};

// Both roots give a default result without a single callback, not even the one report an empty
// folder gets.
TEST_F(CompressionTree, ReturnsAnEmptySummaryForARefusedOrMissingRoot) {
    for (const std::string& item : {std::string("/usr/share"), root + "/missing"}) {
        EXPECT_EQ(run(item), TreeCompressionResult{}) << item;
    }
    EXPECT_TRUE(calls.progress.empty());
    EXPECT_TRUE(calls.batches.empty());
}

TEST_F(CompressionTree, VisitsASingleFileAlone) {
    sparseFile(root + "/one.txt", 100'000);
    const TreeCompressionResult result = run(root + "/one.txt");
    EXPECT_EQ(result.compressed, 1);
    EXPECT_EQ(calls.progress,
              (std::vector<std::tuple<int, int, std::int64_t>>{{0, 1, 0}, {1, 1, 40'960 - 4096}}));
}

// With nothing to do, the opening and the closing report would be the same, so only one is made.
TEST_F(CompressionTree, ReportsAFolderWithoutFilesOnceAtTheEnd) {
    std::filesystem::create_directories(root + "/empty/inner");
    const TreeCompressionResult result = run(root);
    EXPECT_EQ(calls.progress, (std::vector<std::tuple<int, int, std::int64_t>>{{0, 0, 0}}));
    EXPECT_TRUE(calls.batches.empty());
    EXPECT_EQ(result.skipped, 0);
}

// A request made beforehand ends the run before the total is known, which is why even the opening
// report is absent.
TEST_F(CompressionTree, StopsDuringTheWalkWhenAskedBeforeTheRun) {
    sparseFile(root + "/one.txt", 100'000);
    const auto stop = std::make_shared<CompressionStop>();
    stop->request();
    const TreeCompressionResult result = run(root, stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.compressed, 0);
    EXPECT_TRUE(calls.progress.empty());
    EXPECT_TRUE(rewritten.empty());
}

TEST_F(CompressionTree, SkipsFilesBelow32KiBAndNotesOnlyTheFirst200) {
    sparseFile(root + "/small.txt", 32'767);
    sparseFile(root + "/enough.txt", 32'768);
    // The 250 logs and the one file that does not shrink would make 251 notes, which the limit
    // cuts to 200. The skip count is not cut: 250 + 1 + 1 small file = 252.
    for (int i = 0; i < 250; ++i) {
        sparseFile(root + "/events-" + std::to_string(i) + ".log", 100'000);
    }
    answer = [](const std::string&) {
        return CompressionOutcome::skipped("it would shrink by less than 10%");
    };
    const TreeCompressionResult result = run(root);
    // Small files and logs are turned away by the run itself and never reach the rewrite.
    EXPECT_EQ(rewritten, (std::vector<std::string>{root + "/enough.txt"}));
    EXPECT_EQ(result.skipped, 252);
    EXPECT_EQ(result.notes.size(), TreeCompressionResult::maxNotes);
    EXPECT_EQ(result.declined.size(), 1U);
    EXPECT_EQ(result.declined.at(root + "/enough.txt").size, 32'768);
}

// The limit on notes must not touch the declines: all 210 are kept although only 200 notes are.
TEST_F(CompressionTree, KeepsDeclinesAfterTheNotesAreFull) {
    for (int i = 0; i < 210; ++i) {
        sparseFile(root + "/f" + std::to_string(i), 100'000);
    }
    answer = [](const std::string&) {
        return CompressionOutcome::skipped("the system stores it as it is: it does not shrink enough");
    };
    const TreeCompressionResult result = run(root);
    EXPECT_EQ(result.notes.size(), 200U);
    EXPECT_EQ(result.declined.size(), 210U);
    EXPECT_EQ(result.skipped, 210);
}

// A failure goes into its own list with the full path, and appears neither among the notes nor in
// the skip count.
TEST_F(CompressionTree, ListsAFailureOnceWithItsFullPathWithoutCountingASkip) {
    sparseFile(root + "/broken.txt", 100'000);
    answer = [](const std::string&) {
        return CompressionOutcome::failed("the copy has a different size");
    };
    const TreeCompressionResult result = run(root);
    EXPECT_EQ(result.failed,
              (std::vector<std::string>{root + "/broken.txt: the copy has a different size"}));
    EXPECT_EQ(result.skipped, 0);
    EXPECT_TRUE(result.notes.empty());
}

// The clock stands still here, so the count alone triggers the first handover at 2,000 records.
// The one left over follows at the end of the run.
TEST_F(CompressionTree, HandsOverRecordsByTheTwoThousandAndEveryTenSeconds) {
    for (int i = 0; i < 2'001; ++i) {
        sparseFile(root + "/f" + std::to_string(i), 40'000);
    }
    const TreeCompressionResult result = run(root);
    ASSERT_EQ(calls.batches.size(), 2U);
    EXPECT_EQ(calls.batches[0].size(), 2'000U);
    EXPECT_EQ(calls.batches[1].size(), 1U);
    EXPECT_TRUE(result.records.empty());
    EXPECT_EQ(result.compressed, 2'001);

    // Without a checkpoint callback the summary keeps them all.
    const TreeCompressionResult kept =
        IPC::compressTree(root, folder.string(), runStart, {}, nullptr, {}, 0.25, {}, environment);
    EXPECT_EQ(kept.records.size(), 2'001U);
}

TEST_F(CompressionTree, HandsOverSmallBatchesAfterTenSecondsAndReportsAtItsInterval) {
    for (int i = 0; i < 5; ++i) {
        sparseFile(root + "/f" + std::to_string(i), 40'000);
    }
    // After two files 8 s have passed, too few for a handover; the third brings it to 12 s. The
    // remaining two add only 8 s.
    secondsPerRewrite = 4;
    run(root);
    std::vector<std::size_t> sizes;
    for (const auto& batch : calls.batches) {
        sizes.push_back(batch.size());
    }
    // 4 s per file: 12 s have passed after the third; the last two go at the end.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 2}));
    // One opening report and one after each of the five files, as 4 s is longer than the reporting
    // interval.
    EXPECT_EQ(calls.progress.size(), 6U);
}

TEST_F(CompressionTree, RenewsItsViewOfOpenFilesEveryTwoSeconds) {
    for (int i = 0; i < 4; ++i) {
        sparseFile(root + "/f" + std::to_string(i), 40'000);
    }
    // The first view calls all four files open, the fresh one only f1 and f3. Whether f0 and f2
    // get compressed thus tells which view was used.
    initialOpenFiles = {root + "/f0", root + "/f1", root + "/f2", root + "/f3"};
    freshOpenFiles = {root + "/f1", root + "/f3"};

    // While no time passes, the caller's view holds: every file is open.
    const TreeCompressionResult unchanged = run(root);
    EXPECT_EQ(openFileReads, 0);
    EXPECT_EQ(unchanged.skipped, 4);
    EXPECT_TRUE(rewritten.empty());

    // Once more than two seconds passed, a fresh view decides.
    tick = 1;
    const TreeCompressionResult renewed = run(root);
    // Only a lower bound, since the number of renewals depends on how often the run looks at the
    // clock.
    EXPECT_GE(openFileReads, 1);
    std::sort(rewritten.begin(), rewritten.end());
    EXPECT_EQ(rewritten, (std::vector<std::string>{root + "/f0", root + "/f2"}));
    EXPECT_EQ(renewed.compressed, 2);
    EXPECT_EQ(renewed.skipped, 2);
    // Files skipped for being open are counted but leave no note.
    EXPECT_TRUE(renewed.notes.empty());
}

} // namespace
} // namespace orvane
