/*
 * Pins which files may be compressed in place, from cheap checks on the path to sampling of real
 * content. The path checks run as tables of cases; the file system type is looked up in the text
 * of a mount table. The candidate tests join these steps: they fill an index with rows for real
 * files on a btrfs volume and check what candidates() returns, in which order, and how it reports
 * progress. An ext4 volume serves as the counterexample.
 */
#include "CompressionTestSupport.hpp"
#include "IndexTestSupport.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "Platform/MountTable.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using namespace orvane::testing;
using namespace orvane::testing::compression;
namespace IPC = InPlaceCompression;

const std::string home = "/home/ann";

// No refusal means that the item may be compressed; otherwise the text is the exact sentence
// expected.
struct RefusalCase {
    std::string path;
    std::optional<std::string> refusal;
};

TEST(CompressionEligibility, RefusesItemsByWhereTheyLie) {
    const std::string cloud =
        "It is in a folder a cloud service syncs; compressing would upload it again.";
    const std::string outside = "Only items inside your home folder are compressed.";
    const std::string app =
        "Apps are left as they are; the system already stores its own apps compressed.";
    const std::string managed = "It belongs to a library, virtual machine, emulator or repository "
                                "that its app manages as a whole.";
    // Several rows sit just beside a rule. Dropbox2 and /home/anne share only the beginning of a
    // name with a matching folder, so whole components must be compared. The home folder itself
    // counts as outside. The ending .app is matched by case, so EDITOR.APP passes, while
    // disk.QCOW2 is caught in capitals. A path below an app or a .git folder is refused just like
    // the folder itself.
    const std::vector<RefusalCase> cases = {
        {home + "/Dropbox", cloud},
        {home + "/Dropbox/report.txt", cloud},
        {home + "/Dropbox2/report.txt", std::nullopt},
        {home + "/Library/CloudStorage/x", cloud},
        {home, outside},
        {"/home/anne/file", outside},
        {"/srv/data", outside},
        {home + "/Tools/Editor.app", app},
        {home + "/Tools/Editor.app/Contents/x", app},
        {home + "/Tools/EDITOR.APP", std::nullopt},
        {home + "/Applications/Editor-1.2-x86_64.AppImage", app},
        {home + "/Pictures/Family.photoslibrary", managed},
        {home + "/src/project/.git/objects/pack", managed},
        {home + "/vm/disk.QCOW2", managed},
        {home + "/Documents/notes.txt", std::nullopt},
    };
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(IPC::refusal(c.path, home), c.refusal) << c.path;
    }
}

struct WorthCase {
    std::string path;
    bool worth;
};

// Stricter than refusal(): hidden files, the Library folder, the trash, formats that are already
// packed and folders excluded by the caller are turned down as well.
TEST(CompressionEligibility, JudgesSingleFilesByTheirPath) {
    // Formats match in either case, as in paper.PDF and app.WAL. Database side files such as
    // app.sqlite-wal and store-journal are known by what follows the dash, since their extension
    // does not tell.
    const std::vector<WorthCase> cases = {
        {home + "/notes", true},
        {home + "/Documents/data.csv", true},
        {home + "/Documents/paper.PDF", false},
        {home + "/Music/song.mp3", false},
        {home + "/vm/disk.vmdk", false},
        {home + "/db/app.sqlite", false},
        {home + "/db/app.sqlite-wal", false},
        {home + "/db/store-journal", false},
        {home + "/db/app.WAL", false},
        {home + "/.bashrc", false},
        {home + "/Library/thing.txt", false},
        {home + "/.cache/thing.txt", false},
        {home + "/.local/share/Trash/files/x.txt", false},
        {home + "/Sync/x.txt", false},
        {home + "/Excluded/x.txt", false},
        {home + "/Pictures/All.photoslibrary/x.txt", false},
        {"/tmp/x.txt", false},
        {home, false},
    };
    for (const WorthCase& c : cases) {
        EXPECT_EQ(IPC::mayBeWorthIt(c.path, home, {home + "/Excluded"}), c.worth) << c.path;
    }
}

TEST(CompressionEligibility, KnowsFilesThatAreAlwaysWrittenAndManagedData) {
    EXPECT_TRUE(IPC::isAlwaysWritten("/a/b/events-wal"));
    EXPECT_TRUE(IPC::isAlwaysWritten("/a/b/Cache.SQLITE-SHM"));
    EXPECT_TRUE(IPC::isAlwaysWritten("/a/b/x.wal"));
    // The letters "wal" count as an extension or after a dash, not at the start of an ordinary
    // name.
    EXPECT_FALSE(IPC::isAlwaysWritten("/a/b/walnut"));
    EXPECT_TRUE(IPC::isManaged("/a/Photos.photoslibrary"));
    EXPECT_TRUE(IPC::isManaged("/a/Docker.raw"));
    // Unlike the formats, the endings of managed packages are matched by case.
    EXPECT_FALSE(IPC::isManaged("/a/Photos.PHOTOSLIBRARY"));
    // These counts change with the tables, so an entry added or lost by accident is noticed here.
    EXPECT_EQ(IPC::packedFormats().size(), 85U);
    EXPECT_EQ(IPC::vmFormats().size(), 9U);
    EXPECT_EQ(IPC::alwaysWrittenFormats().size(), 28U);
    EXPECT_EQ(IPC::lastingReasons().size(), 4U);
}

TEST(CompressionEligibility, FindsTheFileSystemOfAPathInTheMountTable) {
    // In this format the fifth field is the mount point, with a space written as \040, and the
    // file system type follows the lone dash. Fields such as shared:1 before the dash are
    // optional, so the type cannot be found by counting from the left. /mnt/data appears twice
    // because a later mount covers an earlier one.
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /mnt/data rw,relatime shared:9 - btrfs /dev/loop0 rw\n"
        "41 22 0:36 / /mnt/data\\040two rw - xfs /dev/loop1 rw\n"
        "42 40 0:37 / /mnt/data/inner rw - tmpfs tmpfs rw\n"
        "43 22 0:38 / /mnt/data rw - xfs /dev/loop2 rw\n";
    // The deepest mount point that holds the path wins, and among equal ones the last line, hence
    // xfs and not btrfs for /mnt/data/x. /mnt/datab is not below /mnt/data and falls back to the
    // root.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ann/file", "ext4"}, {"/mnt/datab", "ext4"},         {"/mnt/data/x", "xfs"},
        {"/mnt/data two/y", "xfs"}, {"/mnt/data/inner/z", "tmpfs"}, {"/", "ext4"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(platform::MountTable::fileSystemTypeOf(mountinfo, path), type) << path;
    }
    EXPECT_EQ(platform::MountTable::fileSystemTypeOf("", "/x"), "");
    EXPECT_EQ(IPC::fsType("/no/such/place"), "");
}

TEST(CompressionEligibility, SamplesHowWellAFileCompresses) {
    TemporaryFolder folder;
    writeBytes(folder / "empty", "");
    // The two text files lie on both sides of 1.5 MiB, which is 1'572'864 bytes, so that a file
    // just over that length is sampled as reliably as one that ends there.
    writeBytes(folder / "text", compressibleBytes(1'572'864));
    writeBytes(folder / "longer", compressibleBytes(1'572'865));
    writeBytes(folder / "noise", randomBytes(200'000));
    EXPECT_EQ(IPC::sampleRatio(folder / "empty"), std::nullopt);
    EXPECT_EQ(IPC::sampleRatio(folder / "missing"), std::nullopt);
    // value_or(1) turns a missing ratio into a failure, since 1 is not below 0.2.
    EXPECT_LT(IPC::sampleRatio(folder / "text").value_or(1), 0.2);
    EXPECT_LT(IPC::sampleRatio(folder / "longer").value_or(1), 0.2);
    // What does not shrink counts at its own size, never more.
    EXPECT_EQ(IPC::sampleRatio(folder / "noise"), 1.0);
}

TEST(CompressionEligibility, EstimatesTheAllocationAfterCompression) {
    // Rounded up to whole 4 KiB blocks, never above what the file occupies now.
    EXPECT_EQ(IPC::estimatedAllocation(0.5, 10'000, 40'960), 8192);
    // The first case above needs 0.5 * 10'000 = 5'000 bytes, which fill two blocks, or 8192. Here
    // 40'960 is already ten whole blocks, and a ratio of 2.0 is cut back to that same size.
    EXPECT_EQ(IPC::estimatedAllocation(1.0, 40'960, 40'960), 40'960);
    EXPECT_EQ(IPC::estimatedAllocation(2.0, 40'960, 40'960), 40'960);
    EXPECT_EQ(IPC::estimatedAllocation(0.0, 40'960, 40'960), 0);
}

// Candidates come from the index, then from the disk: a real index, real files on a real
// btrfs volume below the home folder.
class CompressionCandidates : public OnBtrfsVolume {
protected:
    void SetUp() override {
        OnBtrfsVolume::SetUp();
        // A skip in the base class only leaves the base's SetUp(), so it has to be checked again
        // before the volume is used.
        if (IsSkipped()) {
            return;
        }
        homeFolder = home;
        // Row 1 is the parent that addFile() gives to each file, so it must exist first and the
        // files take ids from 2 on.
        index.index->upsert(makeItem(1, std::nullopt, homeFolder));
    }

    // Writes the file before adding its row, because candidates() checks the disk as well as the
    // index. The sync makes the file system allocate the blocks, which it may otherwise put off,
    // leaving the occupied size unsettled.
    std::string addFile(std::int64_t id, const std::string& name, const std::string& bytes,
                        ItemFlags flags = {}) {
        const std::string path = homeFolder + "/docs/" + name;
        writeBytes(path, bytes);
        ::sync();
        IndexedItem item = makeFile(id, 1, path, static_cast<std::int64_t>(bytes.size()));
        item.flags = flags;
        index.index->upsert(item);
        return path;
    }

    IndexFixture index;
    std::string homeFolder;
};

TEST_F(CompressionCandidates, RanksCompressibleFilesBySavingAndPassesOverTheRest) {
    const std::string big = addFile(2, "big.txt", compressibleBytes(4'000'000));
    const std::string small = addFile(3, "small.txt", compressibleBytes(2'000'000));
    addFile(4, "noise.bin", randomBytes(2'000'000));
    addFile(5, "movie.mp4", compressibleBytes(2'000'000));
    addFile(6, "linked.txt", compressibleBytes(2'000'000), ItemFlags::hardLinked);
    const std::string open = addFile(7, "open.txt", compressibleBytes(2'000'000));
    const std::string declined = addFile(8, "declined.txt", compressibleBytes(2'000'000));
    const std::string changed = addFile(9, "changed.txt", compressibleBytes(2'000'000));
    const struct stat declinedStatus = statusOf(declined);
    const struct stat changedStatus = statusOf(changed);
    // A decline holds while size and modification time still match the file. The entry for
    // changed.txt is off by one byte, so that file is considered again.
    const std::map<std::string, CompressionDecline> declines = {
        {declined, {declinedStatus.st_size, declinedStatus.st_mtim.tv_sec, "x"}},
        {changed, {changedStatus.st_size - 1, changedStatus.st_mtim.tv_sec, "x"}},
    };
    std::vector<std::pair<int, int>> reports;
    const std::vector<CompressionCandidate> found =
        IPC::candidates(*index.index, homeFolder, {}, declines, {open}, 10,
                        [&](int done, int total) { reports.emplace_back(done, total); });

    std::vector<std::string> paths;
    for (const CompressionCandidate& candidate : found) {
        paths.push_back(candidate.path);
        // 262'144 bytes are 256 KiB, the smallest saving worth listing.
        EXPECT_GE(candidate.estimatedSaving(), 262'144);
        EXPECT_FALSE(candidate.expandedAfterCompression);
    }
    ASSERT_EQ(paths.size(), 3U);
    EXPECT_EQ(paths[0], big);
    // These two files have the same size, so their order is not fixed; only the larger one has a
    // certain place.
    EXPECT_EQ(std::set<std::string>(paths.begin() + 1, paths.end()),
              (std::set<std::string>{small, changed}));
    EXPECT_EQ(found[0].logicalSize, 4'000'000);
    // Five rows pass the text and index tests (the declined ones are tested on disk).
    EXPECT_EQ(reports.back(), std::make_pair(5, 5));
    EXPECT_EQ(reports.size(), 6U);

    // A limit of 0 empties the result but does not shorten the pass: progress still ends at five
    // of five.
    reports.clear();
    EXPECT_TRUE(IPC::candidates(*index.index, homeFolder, {}, declines, {open}, 0,
                                [&](int done, int total) { reports.emplace_back(done, total); })
                    .empty());
    EXPECT_EQ(reports.back(), std::make_pair(5, 5));
}

TEST(CompressionCandidatesOnExt4, FindsNothingOnAVolumeThatCannotCompress) {
    std::string why;
    const auto volume = compressionVolume(TestVolume::Kind::ext4, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    IndexFixture index;
    const std::string homeFolder = volume->mountPoint() + "/home";
    std::filesystem::create_directories(homeFolder);
    index.index->upsert(makeItem(1, std::nullopt, homeFolder));
    // The same content ranks first on btrfs, so the empty result comes from the volume and not
    // from the file.
    writeBytes(homeFolder + "/big.txt", compressibleBytes(4'000'000));
    index.index->upsert(makeFile(2, 1, homeFolder + "/big.txt", 4'000'000));
    EXPECT_TRUE(IPC::candidates(*index.index, homeFolder, {}, {}, {}, 10).empty());
    EXPECT_EQ(IPC::fsType(homeFolder + "/big.txt"), "ext4");
}

} // namespace
} // namespace orvane
