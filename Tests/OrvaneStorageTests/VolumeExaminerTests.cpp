/*
 * Checks how a mounted volume is described and how its local snapshots and swap files are listed.
 * The parsing tests feed fixed tool output to the examiner and need no special rights or volumes.
 * Others mount real btrfs, xfs and ext4 volumes through TestVolume and compare the examiner's
 * figures with statvfs; where such a volume cannot be made they skip with the reason. Snapshot
 * reports keep two outcomes apart: a listing that is empty and a listing that could not be
 * obtained.
 */
#include "OrvaneStorage/Volumes/VolumeExaminer.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestVolume.hpp"
#include "ToolTestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane {
namespace {

// Compared in full, both for a mount point that does not exist and for a listing tool that fails,
// so the two failures must give the same report.
constexpr const char* unavailableNote =
    "Local snapshots could not be listed; a snapshot keeps the space of files deleted after it "
    "was taken until the tool that made it (such as Timeshift or snapper) deletes it.";

using storage::VolumeInfo;
using testing::TemporaryFolder;
using testing::TestVolume;
using testing::ToolFolder;

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct SnapshotCase {
    const char* name;
    const char* output;
    std::vector<std::string> snapshots;
    const char* note;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const SnapshotCase& listing, std::ostream* stream) {
    *stream << listing.name;
}

class ParseSnapshots : public ::testing::TestWithParam<SnapshotCase> {};

// Parsing receives text that was already obtained, so the report is available even when it lists
// nothing.
TEST_P(ParseSnapshots, GivesTheNamesAndTheNote) {
    const SnapshotReport report = VolumeExaminer::parseSnapshots(GetParam().output);
    EXPECT_TRUE(report.available);
    EXPECT_EQ(report.snapshots, GetParam().snapshots);
    EXPECT_EQ(report.note, GetParam().note);
}

// The heading line is not a snapshot. System snapshots stay in the list but are counted apart in
// the note: of three names, two are local and one belongs to the system. In the last case the
// surrounding blanks are trimmed, the empty line is ignored, and the name with a space inside is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Listings, ParseSnapshots,
    ::testing::Values(
        SnapshotCase{"HeadingOnly", "Snapshots for disk /:\n", {}, "No local snapshots."},
        SnapshotCase{
            "TimeMachineAndSystem",
            "Snapshots for disk /:\ncom.apple.TimeMachine.2024-01-01-1\n"
            "com.apple.os.update-ABC\ncom.apple.TimeMachine.2024-01-01-2\n",
            {"com.apple.TimeMachine.2024-01-01-1", "com.apple.os.update-ABC",
             "com.apple.TimeMachine.2024-01-01-2"},
            "2 local snapshot(s): blocks of deleted files stay allocated "
            "until the snapshots that reference them are removed (normally within 24 "
            "hours). 1 more belong to the system itself (the system volume and updates) and "
            "hold none of your files."},
        SnapshotCase{"SystemOnly",
                     "com.apple.os.update-A\ncom.apple.os.update-B\n",
                     {"com.apple.os.update-A", "com.apple.os.update-B"},
                     "No snapshot holds your files: the 2 listed belong to the system itself (the "
                     "system volume and updates), so deleted and compressed files free their "
                     "space at once."},
        SnapshotCase{"SpacesAndIndentation",
                     "com.apple.with space\n  \tcom.apple.TimeMachine.x \t\n\n",
                     {"com.apple.TimeMachine.x"},
                     "1 local snapshot(s): blocks of deleted files stay allocated "
                     "until the snapshots that reference them are removed (normally within 24 "
                     "hours)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeExaminer, TheBtrfsNoteNamesTheToolsThatKeepTheSnapshots) {
    const SnapshotReport report = VolumeExaminer::parseBtrfsSnapshots(
        "ID 301 gen 40 top level 5 otime 2026-12-14 10:00:01 path "
        "timeshift-btrfs/snapshots/2026-12-14_10-00-01/@\n"
        "ID 302 gen 41 top level 5 otime 2026-12-15 10:00:01 path "
        "timeshift-btrfs/snapshots/2026-12-15_10-00-01/@home\n"
        "ID 303 gen 42 top level 5 otime 2026-12-15 11:00:00 path @/.snapshots/7/snapshot\n");
    // The tool is read from the path: two lie below timeshift-btrfs/snapshots and one has the
    // .snapshots/<number>/snapshot form, which makes 2 + 1 = 3.
    EXPECT_EQ(report.note,
              "3 local snapshot(s) (btrfs): blocks of deleted files stay allocated until the "
              "snapshots that reference them are removed. Made 2 by Timeshift and 1 by snapper, "
              "which delete them on their own schedule; delete one sooner in its tool.");
    // A btrfs snapshot is thinned by no clock.
    EXPECT_EQ(std::string(unavailableNote).find("24 hours"), std::string::npos);
}

// The snapshot's path is everything after "path", so "snaps/daily one" keeps its space, and a line
// of another shape is skipped. Neither path follows a known tool's layout, so the note ends
// without naming one.
TEST(VolumeExaminer, ParsesTheBtrfsSnapshotListing) {
    const SnapshotReport some = VolumeExaminer::parseBtrfsSnapshots(
        "ID 257 gen 9 cgen 9 top level 5 otime 2026-12-14 10:00:00 path snaps/daily one\n"
        "ID 258 gen 10 cgen 10 top level 5 otime 2026-12-14 11:00:00 path @home-snap\n"
        "not a line of the listing\n");
    EXPECT_TRUE(some.available);
    EXPECT_EQ(some.snapshots, (std::vector<std::string>{"snaps/daily one", "@home-snap"}));
    EXPECT_EQ(some.note, "2 local snapshot(s) (btrfs): blocks of deleted files stay allocated "
                         "until the snapshots that reference them are removed.");
    // Empty output is a successful listing of nothing, not a failure.
    EXPECT_EQ(VolumeExaminer::parseBtrfsSnapshots(""),
              (SnapshotReport{true, {}, "No local snapshots."}));
}

TEST(VolumeInfo, DerivedFiguresNeverGoBelowZero) {
    // More space available than the volume holds would give 100 - 150 = -50 used bytes; the figure
    // stops at 0.
    VolumeInfo volume{"/", "disk", "ext4", 100, 150, std::nullopt};
    EXPECT_EQ(volume.usedBytes(), 0);
    EXPECT_EQ(volume.purgeableEstimate(), std::nullopt);
    volume.availableBytes = 40;
    EXPECT_EQ(volume.usedBytes(), 60);
    // The estimate is the important-usage figure less the available one: 30 - 40 stops at 0, and
    // 55 - 40 gives 15. Without the important-usage figure there is no estimate at all, which
    // differs from an estimate of 0.
    volume.availableForImportantUsage = 30;
    EXPECT_EQ(volume.purgeableEstimate(), 0);
    volume.availableForImportantUsage = 55;
    EXPECT_EQ(volume.purgeableEstimate(), 15);
    EXPECT_FALSE(volume.isAPFS());
    // The type is compared exactly, so only the lower-case spelling counts.
    volume.filesystem = "APFS";
    EXPECT_FALSE(volume.isAPFS());
    volume.filesystem = "hfs";
    EXPECT_FALSE(volume.isAPFS());
    volume.filesystem = "apfs";
    EXPECT_TRUE(volume.isAPFS());

    // Blocks kept back for root are free, not used.
    volume.reservedBytes = 25;
    // Reserved blocks come off as well: 100 - 40 - 25 = 35. With 80 reserved the result would be
    // -20 and stops at 0.
    EXPECT_EQ(volume.usedBytes(), 35);
    volume.reservedBytes = 80;
    EXPECT_EQ(volume.usedBytes(), 0);
}

TEST(VolumeInfo, JSONLeavesOutTheAbsentImportantUsageFigure) {
    const VolumeInfo without{"/mnt/a", "a", "btrfs", 10, 4, std::nullopt};
    const JSONValue json = JSONValue::from(without);
    // Indexing yields a null pointer for a key that is not there, so this shows the key is left
    // out rather than written as a JSON null.
    EXPECT_EQ(json["availableForImportantUsage"], nullptr);
    EXPECT_EQ(json.decode<VolumeInfo>(), without);
    // The reserve was left at its default and is omitted too, yet the decoded volume still equals
    // the first one.
    EXPECT_EQ(json["reservedBytes"], nullptr);
    const VolumeInfo with{"/mnt/a", "a", "btrfs", 10, 4, 7, 2};
    const JSONValue withJSON = JSONValue::from(with);
    ASSERT_NE(withJSON["reservedBytes"], nullptr);
    EXPECT_EQ(*withJSON["reservedBytes"], JSONValue(2));
    EXPECT_EQ(JSONValue::from(with).decode<VolumeInfo>(), with);

    const SnapshotReport report{true, {"a", "b"}, "note"};
    EXPECT_EQ(JSONValue::from(report).decode<SnapshotReport>(), report);
    // The snapshot list is required when decoding: a report without it is an error, not an empty
    // list.
    EXPECT_THROW(JSONValue::parse(R"({"available":true,"note":"x"})").decode<SnapshotReport>(),
                 JSONDecodingError);
}

TEST(VolumeExaminer, APathOnNoVolumeHasNone) {
    // The path is not resolved to its nearest existing parent; otherwise the root volume would be
    // returned here.
    EXPECT_EQ(VolumeExaminer::volume("/no/such/folder/anywhere"), std::nullopt);
}

TEST(VolumeExaminer, DescribesTheVolumeOfATemporaryFolder) {
    const TemporaryFolder folder;
    const auto volume = VolumeExaminer::volume(folder.string());
    ASSERT_TRUE(volume);
    struct statvfs status {};
    ASSERT_EQ(::statvfs(folder.string().c_str(), &status), 0);
    // statvfs counts blocks in units of f_frsize, not f_bsize, so the total has to be multiplied
    // by the former.
    EXPECT_EQ(volume->totalBytes, static_cast<std::int64_t>(status.f_blocks * status.f_frsize));
    EXPECT_FALSE(volume->filesystem.empty());
    EXPECT_TRUE(folder.string().starts_with(volume->mountPoint));
    EXPECT_EQ(volume->availableForImportantUsage, std::nullopt);
}

class RealVolume : public ::testing::TestWithParam<TestVolume::Kind> {};

TEST_P(RealVolume, IsDescribedByItsMountAndType) {
    std::string why;
    const auto mounted = TestVolume::make(GetParam(), why);
    if (!mounted) {
        GTEST_SKIP() << why;
    }
    ::mkdir((*mounted / "inner").c_str(), 0755);
    // btrfs moves its free figures when a transaction commits, at a moment of its own, and its
    // reserve can move and come back between two readings: the mkdir's transaction is
    // committed first, and the volume is compared with readings that did not move around it.
    {
        // syncfs needs an open descriptor on the volume it is to commit. The inner scope closes it
        // again before any reading is taken.
        const platform::FileDescriptor root(
            ::open(mounted->mountPoint().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(root.get(), 0);
        EXPECT_EQ(::syncfs(root.get()), 0);
    }
    // f_bfree counts all free blocks and f_bavail those an ordinary user may take, so the
    // difference is what is held back.
    const auto reservedNow = [&] {
        struct statvfs status {};
        EXPECT_EQ(::statvfs(mounted->mountPoint().c_str(), &status), 0);
        return static_cast<std::int64_t>((status.f_bfree - status.f_bavail) * status.f_frsize);
    };
    std::optional<VolumeInfo> volume;
    std::int64_t reservedAround = 0;
    // A round counts only if the reserve was equal before and after and the examiner reported that
    // same value. If twenty rounds never settle, the last readings are kept and the comparison
    // below decides.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::int64_t before = reservedNow();
        // Asking for a folder inside the volume shows that the mount point is found from a deeper
        // path.
        volume = VolumeExaminer::volume(*mounted / "inner");
        reservedAround = reservedNow();
        if (before == reservedAround && volume && volume->reservedBytes == before) {
            break;
        }
    }
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->mountPoint, mounted->mountPoint());
    EXPECT_EQ(volume->name, mounted->mountPoint()); // formatted without a label
    // Indexed by the value of the kind, so the order must follow that of the enumerators.
    const char* types[] = {"btrfs", "xfs", "ext4"};
    EXPECT_EQ(volume->filesystem, types[static_cast<int>(GetParam())]);
    EXPECT_GT(volume->totalBytes, 100 * 1024 * 1024);
    EXPECT_GT(volume->availableBytes, 0);
    EXPECT_LE(volume->availableBytes, volume->totalBytes);
    EXPECT_EQ(volume->reservedBytes, reservedAround);
    if (GetParam() == TestVolume::Kind::ext4) {
        // mkfs.ext4 keeps 5 % back for root; an empty volume uses far less than that.
        EXPECT_GT(volume->reservedBytes, volume->totalBytes / 25);
        // Fails if the reserve were counted as used space, since the used figure would then be at
        // least as large as the reserve.
        EXPECT_LT(volume->usedBytes(), volume->reservedBytes);
    }

    // Nothing but btrfs keeps snapshots inside the volume.
    if (GetParam() != TestVolume::Kind::btrfs) {
        EXPECT_EQ(VolumeExaminer::localSnapshots(mounted->mountPoint()),
                  (SnapshotReport{true, {}, "No local snapshots."}));
    }
}

// The test names come from the printed form of each kind, so the kinds must print as distinct,
// valid test names.
INSTANTIATE_TEST_SUITE_P(Kinds, RealVolume,
                         ::testing::Values(TestVolume::Kind::btrfs, TestVolume::Kind::xfs,
                                           TestVolume::Kind::ext4),
                         ::testing::PrintToStringParamName());

TEST(VolumeExaminer, NamesALabelledVolumeByItsLabelAndListsItsBtrfsSnapshots) {
    std::string why;
    const auto mounted = TestVolume::make(TestVolume::Kind::btrfs, why);
    if (!mounted) {
        GTEST_SKIP() << why;
    }
    // Taken before anything is created, so the single snapshot found later can only come from the
    // commands below.
    EXPECT_EQ(VolumeExaminer::localSnapshots(mounted->mountPoint()),
              (SnapshotReport{true, {}, "No local snapshots."}));

    ASSERT_EQ(TestVolume::run({"btrfs", "filesystem", "label", mounted->mountPoint(), "Work"}), 0);
    ASSERT_EQ(TestVolume::run({"btrfs", "subvolume", "create", *mounted / "data"}), 0);
    // The snapshot is made from an ordinary subvolume that stays in place; the listing must show
    // data-snap and leave out data.
    ASSERT_EQ(TestVolume::run({"btrfs", "subvolume", "snapshot", "-r", *mounted / "data",
                               *mounted / "data-snap"}),
              0);
    EXPECT_EQ(VolumeExaminer::volume(mounted->mountPoint())->name, "Work");
    const SnapshotReport report = VolumeExaminer::localSnapshots(mounted->mountPoint());
    EXPECT_TRUE(report.available);
    EXPECT_EQ(report.snapshots, std::vector<std::string>{"data-snap"});
    EXPECT_EQ(report.note, "1 local snapshot(s) (btrfs): blocks of deleted files stay allocated "
                           "until the snapshots that reference them are removed.");

    // A listing tool that fails is no listing, whatever it printed.
    const ToolFolder tools;
    // The runner gets this folder as its search path, so the script answers in place of the real
    // btrfs. Its line is well formed and would parse, which leaves the exit status as the reason
    // to reject it.
    tools.script("btrfs", "echo 'ID 300 gen 1 top level 5 path ghost'\nexit 1");
    EXPECT_EQ(VolumeExaminer::localSnapshots(mounted->mountPoint(), ToolRunner({tools.path()})),
              (SnapshotReport{false, {}, unavailableNote}));
}

TEST(VolumeExaminer, AMountPointThatCannotBeExaminedGivesTheUnavailableReport) {
    const SnapshotReport report = VolumeExaminer::localSnapshots("/no/such/mount");
    EXPECT_FALSE(report.available);
    EXPECT_TRUE(report.snapshots.empty());
    EXPECT_EQ(report.note, unavailableNote);
}

TEST(VolumeExaminer, SwapFilesAreListedByAllocatedSizeLargestFirst) {
    const TemporaryFolder folder;
    // Writes real bytes and then sets the length, so a length beyond the written part leaves a
    // hole. The fsync makes the filesystem allocate the blocks now; with delayed allocation the
    // allocated size could still be unsettled when it is read.
    const auto fill = [&](const std::string& name, off_t written, off_t length) {
        const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string bytes(static_cast<std::size_t>(written), 'x');
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), written);
        ASSERT_EQ(::ftruncate(fd, length), 0);
        ::fsync(fd);
        ::close(fd);
    };
    fill("small", 8192, 8192);
    fill("large", 65536, 65536);
    fill("sparse", 4096, 64L * 1024 * 1024); // long, but takes one block
    folder.makeFolder("folder");
    std::filesystem::create_symlink(folder / "large", folder / "link");
    std::string table = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    // The folder, the link and the missing path must be dropped, as must the heading and the
    // partition row. That leaves the three regular files.
    for (const char* name : {"small", "sparse", "large", "folder", "link", "missing"}) {
        table += folder / name;
        table += "                          file\t\t1024\t\t0\t\t-2\n";
    }
    table += "/dev/vdb                                partition\t1024\t\t0\t\t-3\n";

    const auto files = VolumeExaminer::virtualMemoryFiles(table);
    ASSERT_EQ(files.size(), 3u);
    // By length the sparse file would lead with 64 MiB. By allocated size the order is 65,536,
    // then 8,192, then about one block.
    EXPECT_EQ(files[0].path, folder / "large");
    EXPECT_EQ(files[1].path, folder / "small");
    EXPECT_EQ(files[2].path, folder / "sparse");
    // The bounds are loose because a filesystem may round an allocation up. The upper one still
    // lies far below the sparse file's 64 MiB length.
    EXPECT_GE(files[0].bytes, 65536);
    EXPECT_LT(files[2].bytes, 1024 * 1024);
}

} // namespace
} // namespace orvane
