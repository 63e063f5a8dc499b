/*
 * Runs the scanner against real mounted volumes to check what depends on the filesystem: shared
 * blocks, compression and the borders between volumes. A test builds a tree in a ScanFixture,
 * mounts a TestVolume on it or inside it, scans and then reads rows back from the fixture's index.
 * Data has to be flushed before sizes that depend on its final layout are measured. Where rescans
 * are involved, a second index filled by a fresh scan supplies the expected totals. A volume that
 * cannot be made skips its test.
 */
#include "OrvaneStorage/Model/SizeEstimate.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "Platform/FileDescriptor.hpp"
#include "ScanTestSupport.hpp"
#include "Support/TestVolume.hpp"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace orvane {
namespace {

using testing::requestFor;
using testing::ScanFixture;
using testing::TemporaryFolder;
using testing::TestVolume;

constexpr std::int64_t kib = 1024;

// Fills a range with bytes that do not compress. The generator is seeded from size and offset, so
// a repeated call writes the same data. The size must be a multiple of 8, because the buffer holds
// size / 8 words while the write reads the full size. Without truncation the rest of the file, and
// any blocks it shares, stay as they were.
void writeRandom(const std::string& path, std::int64_t size, std::int64_t offset = 0,
                 bool truncate = true) {
    const platform::FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644));
    ASSERT_TRUE(fd);
    std::mt19937_64 random(static_cast<std::uint64_t>(size * 31 + offset));
    std::vector<std::uint64_t> data(static_cast<std::size_t>(size) / 8);
    for (auto& word : data) {
        word = random();
    }
    ASSERT_EQ(::pwrite(fd.get(), data.data(), static_cast<std::size_t>(size), offset), size);
}

void reflink(const std::string& from, const std::string& to) {
    // With "always", cp fails where blocks cannot be shared instead of quietly making a full copy,
    // which would spoil the sizes expected later.
    ASSERT_EQ(TestVolume::run({"cp", "--reflink=always", from, to}), 0) << to;
}

// The volume mounted over the fixture's tree, so that the walk's root is the volume.
std::unique_ptr<TestVolume> volumeOverTree(const ScanFixture& f, TestVolume::Kind kind,
                                           std::string& why, std::string options = "") {
    return TestVolume::make(kind, {std::move(options), f.root}, why);
}

TEST(VolumeScan, PrivateSizesOfReflinkCopiesAreMeasured) {
    for (const auto kind : {TestVolume::Kind::btrfs, TestVolume::Kind::xfs}) {
        SCOPED_TRACE(kind == TestVolume::Kind::btrfs ? "btrfs" : "xfs");
        const ScanFixture f;
        std::string why;
        const auto volume = volumeOverTree(f, kind, why);
        if (!volume) {
            GTEST_SKIP() << why;
        }
        f.tree.makeFolder("clones");
        writeRandom(f.at("clones/original"), 1024 * kib);
        reflink(f.at("clones/original"), f.at("clones/copy"));
        reflink(f.at("clones/original"), f.at("clones/rewritten"));
        // Replaces the first 256 KiB in place. The remaining 768 KiB go on sharing blocks with the
        // other two files, so this file's private size is 256 KiB.
        writeRandom(f.at("clones/rewritten"), 256 * kib, 0, false);
        f.tree.makeFolder("own");
        writeRandom(f.at("own/data"), 512 * kib);
        // Delayed allocation leaves fresh data without a final place on disk, so which blocks are
        // shared can be measured only once it has been written out.
        TestVolume::flushAll();

        const ScanSummary summary = f.scanner().scanSync(requestFor({f.root}));
        EXPECT_FALSE(summary.cancelled);

        const auto rewritten = f.row("clones/rewritten");
        ASSERT_TRUE(rewritten);
        EXPECT_TRUE(rewritten->flags.contains(ItemFlags::mayShareBlocks));
        ASSERT_TRUE(rewritten->privateSize);
        EXPECT_EQ(*rewritten->privateSize, 256 * kib);
        const auto copy = f.row("clones/copy");
        ASSERT_TRUE(copy && copy->privateSize);
        // None of the copy's blocks were rewritten, so deleting it alone would free nothing.
        EXPECT_EQ(*copy->privateSize, 0);

        const auto clones = f.row("clones");
        ASSERT_TRUE(clones);
        ASSERT_TRUE(clones->privateSize) << "measured, not unknown";
        // The allocated size counts shared blocks once for each file, hence three times 1,024 KiB,
        // well above what the folder holds privately.
        EXPECT_EQ(clones->allocatedSize, 3 * 1024 * kib);
        // The original shares what the copies did not rewrite, and on btrfs all of its
        // one extent while any of it is shared.
        EXPECT_GE(*clones->privateSize, 256 * kib);
        EXPECT_LE(*clones->privateSize, 512 * kib);

        const auto own = f.row("own");
        ASSERT_TRUE(own && own->privateSize);
        // Control case: nothing here is shared, so the private size must equal the whole
        // allocation.
        EXPECT_EQ(*own->privateSize, own->allocatedSize);

        const SizeEstimate estimate = SizeEstimate::forItem(*clones, false);
        // What deletion frees is taken from the private size, not from the 3 MiB allocated, and
        // the first caveat has to tell the user why.
        EXPECT_EQ(estimate.estimatedReclaimable, *clones->privateSize);
        ASSERT_FALSE(estimate.caveats.empty());
        EXPECT_NE(estimate.caveats.front().find("is shared with other files"), std::string::npos);
    }
}

TEST(VolumeScan, CompressedFilesOnACompressingMount) {
    const ScanFixture f;
    std::string why;
    const auto volume = volumeOverTree(f, TestVolume::Kind::btrfs, why, "compress=zstd");
    if (!volume) {
        GTEST_SKIP() << why;
    }
    {
        // The inner scope closes the stream, so its buffered text reaches the file before the
        // flush. Each line is 56 bytes, which makes 5,600,000 bytes of highly repetitive text.
        std::ofstream out(f.at("log.txt"));
        for (int line = 0; line < 100000; ++line) {
            out << "2026-12-14 09:00:00 kestrin: nothing happened on line " << line % 10 << '\n';
        }
    }
    writeRandom(f.at("noise.bin"), 1024 * kib);
    // btrfs compresses when data is written out, so the allocated size is not final before this.
    TestVolume::flushAll();

    f.scanner().scanSync(requestFor({f.root}));
    const auto text = f.row("log.txt");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->flags.contains(ItemFlags::compressed));
    // A compressed file also takes less space than its length, as a sparse one does; the two flags
    // must not be confused.
    EXPECT_FALSE(text->flags.contains(ItemFlags::sparse));
    // A quarter of the text is 1,400,000 bytes, a bound that such repetitive lines stay under
    // easily.
    EXPECT_LT(text->allocatedSize, text->logicalSize / 4);
    EXPECT_GT(text->allocatedSize, 0);
    // zstd gives up on data it cannot shrink; such a file is stored as it is.
    const auto noise = f.row("noise.bin");
    ASSERT_TRUE(noise);
    EXPECT_FALSE(noise->flags.contains(ItemFlags::compressed));
    EXPECT_EQ(noise->allocatedSize, 1024 * kib);
}

TEST(VolumeScan, AVolumeInsideTheTreeIsAMarkerRow) {
    const ScanFixture f;
    f.tree.makeFolder("inner");
    f.tree.writeFile("outside.bin", 10000);
    std::string why;
    const auto volume = TestVolume::make(TestVolume::Kind::ext4, {"", f.at("inner")}, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    writeRandom(*volume / "inside.bin", 64 * kib);

    const ScanSummary summary = f.scanner().scanSync(requestFor({f.root}));
    // The border appears twice: as a path in the summary and as a row in the index. The row has no
    // size and no files, so the other volume adds nothing to the totals of the enclosing tree.
    EXPECT_EQ(summary.skippedMountPoints, std::vector<std::string>{f.at("inner")});
    const auto inner = f.row("inner");
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->flags.contains(ItemFlags::mountPoint));
    EXPECT_EQ(inner->allocatedSize, 0);
    EXPECT_EQ(inner->fileCount, 0);
    EXPECT_FALSE(f.row("inner/inside.bin"));
}

TEST(VolumeScan, AVolumeMountedAfterTheScanStaysOutOfTheRescanAndTheReconcile) {
    const ScanFixture f;
    f.tree.makeFolder("later");
    f.tree.makeFolder("covered/below");
    f.tree.writeFile("covered/below/old.bin", 9000);
    f.tree.writeFile("outside.bin", 10000);
    // Scanned before anything is mounted, so the index holds ordinary rows for both folders, among
    // them old.bin. The mounts below then hide what those rows describe.
    f.scanner().scanSync(requestFor({f.root}));
    ASSERT_TRUE(f.row("later"));

    std::string why;
    const auto volume = TestVolume::make(TestVolume::Kind::ext4, {"", f.at("later")}, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const auto covering = TestVolume::make(TestVolume::Kind::ext4, {"", f.at("covered")}, why);
    // One ext4 volume has just been made, so a failure here is a real one and not a reason to
    // skip.
    ASSERT_TRUE(covering) << why;
    writeRandom(*volume / "inside.bin", 64 * kib);
    // These paths now lead into the mounted volumes, so the new folders are created there and must
    // not enter the index.
    f.tree.makeFolder("later/sub");
    f.tree.makeFolder("covered/new");
    // Asked for the covered folder itself, the rescan goes to the folder above.
    f.scanner().rescanDirectory(f.at("covered"), 0);
    EXPECT_FALSE(f.row("covered/below/old.bin"));
    EXPECT_FALSE(f.row("covered/new"));
    f.scanner().rescanDirectory(f.root, 0);
    // A mark inside the other volume, as a watcher that looked inside would leave.
    f.index->markDirty(f.at("later/sub"), true, Date(1));
    f.index->markDirty(f.at("covered/below"), true, Date(1));
    // The marks must be cleared although their folders are not scanned; otherwise each later
    // reconcile would meet them again.
    f.scanner().reconcile(0, 100);

    for (const char* point : {"later", "covered"}) {
        const auto marker = f.row(point);
        ASSERT_TRUE(marker) << point;
        EXPECT_TRUE(marker->flags.contains(ItemFlags::mountPoint)) << point;
        EXPECT_EQ(marker->allocatedSize, 0) << point;
    }
    EXPECT_FALSE(f.row("later/inside.bin"));
    EXPECT_FALSE(f.row("covered/below/old.bin"));
    EXPECT_TRUE(f.index->dirtyPaths().empty());

    // Totals as a fresh walk makes them.
    TemporaryFolder data;
    // The folder is declared first and so destroyed last, which keeps the index's files in place
    // for as long as the index exists.
    const auto fresh = std::make_shared<StorageIndex>(AppPaths(data.path()));
    StorageScanner(fresh, ScanBackend::bulk).scanSync(requestFor({f.root}));
    EXPECT_EQ(f.row("")->allocatedSize, fresh->item(f.root)->allocatedSize);
    EXPECT_EQ(f.row("")->fileCount, fresh->item(f.root)->fileCount);
    EXPECT_EQ(f.index->itemCount(), fresh->itemCount());
}

// Keeps the order the index returns, and the callers compare whole lists, so a changed order fails
// as well.
std::vector<std::string> recordedRoots(const StorageIndex& index) {
    std::vector<std::string> paths;
    for (const ScanRootRecord& record : index.roots()) {
        paths.push_back(record.path);
    }
    return paths;
}

// A home on a volume of its own mounted below a folder that is scanned as system data, as
// a home under the temporary folder, /opt or /var/lib is.
TEST(VolumeScan, AHomeOnItsOwnVolumeBelowAnotherRootIsWalkedAndKept) {
    const ScanFixture f;
    f.tree.makeFolder("home");
    f.tree.writeFile("system/log.bin", 20000);
    std::string why;
    const auto volume = TestVolume::make(TestVolume::Kind::ext4, {"", f.at("home")}, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    std::filesystem::create_directories(*volume / ".cache/pip");
    writeRandom(*volume / ".cache/pip/wheel.bin", 132 * kib);
    std::filesystem::create_directories(*volume / "work/env");
    writeRandom(*volume / "work/lib.so", 48 * kib);
    // One file under two names, so the index has a hard link to keep track of inside the home
    // through each rescan.
    std::filesystem::create_hard_link(*volume / "work/lib.so", *volume / "work/env/lib.so");
    const std::string home = f.at("home");
    const std::vector<std::string> both = {f.root, home};

    const ScanSummary first = f.scanner().scanSync(requestFor({f.root, home}));
    EXPECT_EQ(first.roots, both);
    // The mount point is a requested root itself, so it is neither reported as skipped nor, below,
    // reduced to an empty marker row.
    EXPECT_TRUE(first.skippedMountPoints.empty());
    ASSERT_TRUE(f.row("home/.cache/pip/wheel.bin"));
    EXPECT_EQ(recordedRoots(*f.index), both);
    const auto homeRow = f.row("home");
    ASSERT_TRUE(homeRow);
    EXPECT_FALSE(homeRow->flags.contains(ItemFlags::mountPoint));
    // The hard-linked 48 KiB enter this lower bound once; with the 132 KiB wheel that makes 180
    // KiB.
    EXPECT_GE(homeRow->allocatedSize, (132 + 48) * kib);

    // What a fresh index holds after the same scan, the figures every rescan must keep.
    TemporaryFolder data;
    const auto fresh = std::make_shared<StorageIndex>(AppPaths(data.path()));
    const ScanSummary freshSummary =
        StorageScanner(fresh, ScanBackend::bulk).scanSync(requestFor({f.root, home}));
    // Reads the fresh index at the time of the call, so rescanning that index moves the expected
    // figures along. Checking the outer root, the home and a folder inside it shows a total lost
    // at any of these levels.
    const auto expectAsFresh = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (const std::string& path : {f.root, home, f.at("home/work")}) {
            const auto row = f.index->item(path);
            const auto expected = fresh->item(path);
            ASSERT_TRUE(row && expected) << path;
            EXPECT_EQ(row->allocatedSize, expected->allocatedSize) << path;
            EXPECT_EQ(row->logicalSize, expected->logicalSize) << path;
            EXPECT_EQ(row->fileCount, expected->fileCount) << path;
        }
        EXPECT_EQ(f.index->itemCount(), fresh->itemCount());
        EXPECT_EQ(f.index->hardLinkNames(home).size(), 2U);
        EXPECT_EQ(recordedRoots(*f.index), both);
    };
    expectAsFresh("after the first scan");

    const ScanSummary again = f.scanner().scanSync(requestFor({f.root, home}));
    // The home lies below the outer root and is also a root of its own, so adding the two walks
    // carelessly would count it twice.
    EXPECT_EQ(again.allocatedBytes, freshSummary.allocatedBytes) << "the home counts once";
    expectAsFresh("after the same scan again");

    // A change the watcher saw in the home waits for the home's own walk.
    f.index->markDirty(f.at("home/.cache"), false, Date(1));
    // Only the outer root is walked. The home's rows must survive, and the mark must stay, because
    // nothing has looked at the changed folder yet.
    f.scanner().scanSync(requestFor({f.root}));
    expectAsFresh("after a walk of the enclosing root alone");
    ASSERT_EQ(f.index->dirtyPaths().size(), 1U);
    EXPECT_EQ(f.index->dirtyPaths().front().path, f.at("home/.cache"));

    f.scanner().rescanDirectory(f.root, 0);
    expectAsFresh("after a rescan of the enclosing folder");

    writeRandom(*volume / ".cache/pip/other.bin", 64 * kib);
    // Only the home is walked here, yet the outer root's totals must grow by the new file too. The
    // fresh index is rescanned from both roots to give the new expectation.
    f.scanner().scanSync(requestFor({home}));
    StorageScanner(fresh, ScanBackend::bulk).scanSync(requestFor({f.root, home}));
    expectAsFresh("after the home grew and was walked again");
}

TEST(VolumeScan, QuickScanOfAHomeLaidOutTheLinuxWayFindsCachesLogsAndTrash) {
    const ScanFixture f;
    f.tree.makeFolder(".cache/pip/http");
    f.tree.makeFolder(".local/state/app");
    f.tree.makeFolder(".local/share/Trash/files");
    f.tree.makeFolder("Documents");
    f.tree.writeFile(".cache/pip/http/blob", 20000);
    f.tree.writeFile(".local/state/app/app.log", 7000);
    f.tree.writeFile(".local/share/Trash/files/old.txt", 9000);
    f.tree.writeFile("Documents/letter.txt", 8000);

    // The callback finds no value for any name it is asked about, so the places follow from the
    // home folder given here.
    const platform::PlaceMap places(f.root,
                                    [](std::string_view) { return std::optional<std::string>(); });
    // The home folder's own roots only: the system-wide areas are not the fixture's.
    std::vector<std::string> roots;
    for (const std::string& root : ScanLocations::roots(ScanKind::quick, places)) {
        // The slash is part of the compared prefix, so a neighbour whose name merely begins like
        // the fixture's folder does not pass, and neither does the folder itself.
        if (root.compare(0, f.root.size() + 1, f.root + "/") == 0) {
            roots.push_back(root);
        }
    }
    ScanRequest request = requestFor(roots, 5000);
    // The roots were chosen for a quick scan, so the request has to carry the same kind.
    request.kind = ScanKind::quick;
    const ScanSummary summary = f.scanner().scanSync(request);

    EXPECT_TRUE(f.row(".cache/pip/http/blob"));
    EXPECT_TRUE(f.row(".local/state/app/app.log"));
    EXPECT_TRUE(f.row(".local/share/Trash/files/old.txt"));
    // Documents lies under none of the quick roots; finding the letter would mean that the scan
    // had walked the whole home.
    EXPECT_FALSE(f.row("Documents/letter.txt"));
    const auto& walked = summary.roots;
    EXPECT_NE(std::find(walked.begin(), walked.end(), f.at(".cache")), walked.end());
    EXPECT_NE(std::find(walked.begin(), walked.end(), f.at(".local/share")), walked.end());
    // The places with no counterpart stay as given and are simply not there.
    const auto& missing = summary.missingRoots;
    // A root that does not exist is reported under its given path and does not stop the others
    // from being scanned.
    EXPECT_NE(std::find(missing.begin(), missing.end(), f.at("Library/Group Containers")),
              missing.end());
}

} // namespace
} // namespace orvane
