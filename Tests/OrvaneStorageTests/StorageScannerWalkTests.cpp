/*
 * Scans real folder trees on disk and checks what a walk leaves behind: item rows, the returned
 * summary, the root records and an empty staging table. A typical test builds a tree in its own
 * ScanFixture, runs scanSync with a request from requestFor, then looks rows up by path relative
 * to the fixture's root. Failures, foreign devices and time are simulated by replacing entries of
 * a SystemCalls table or the clocks before the scanner is made, so the rest of the walk still uses
 * the real file system. Within one fixture the scans share an index, and several tests depend on
 * what an earlier scan stored there. The last tests cover the writing side: throttled progress,
 * cancellation, database errors and a process that dies during a walk.
 */
#include "OrvaneCore/Database/DatabaseError.hpp"
#include "OrvaneStorage/Scanner/Internal/HardLinkTable.hpp"
#include "Platform/FileAttributes.hpp"
#include "Platform/FileDescriptor.hpp"
#include "ScanTestSupport.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>

namespace orvane {
namespace {

using testing::allocatedOf;
using testing::endsWith;
using testing::everyStepReports;
using testing::pathOfDescriptor;
using testing::requestFor;
using testing::ScanFixture;

// The second argument of requestFor is the smallest size that earns a file its own row, here 5000.
// Files below it must still be added to the totals of each folder above them, so the sums are
// checked separately from the presence of rows.
TEST(StorageScannerWalk, FolderRowsSumEverythingBelowAndSmallFilesCountWithoutRows) {
    ScanFixture f;
    f.tree.makeFolder("a/b");
    f.tree.writeFile("top", 100);
    f.tree.writeFile("a/exact", 5000);
    f.tree.writeFile("a/b/small", 1000);
    f.tree.writeFile("a/b/big", 20000);
    std::filesystem::create_symlink("a", f.at("link"));

    const ScanSummary summary = f.scanner().scanSync(requestFor({f.root}, 5000));

    // The lookups give empty results for missing rows, so the assertion has to come before the
    // dereferences; a failed ASSERT ends the test at that point.
    const auto root = f.row("");
    const auto a = f.row("a");
    const auto b = f.row("a/b");
    ASSERT_TRUE(root && a && b);
    EXPECT_FALSE(root->parentID);
    EXPECT_EQ(a->parentID, root->id);
    EXPECT_EQ(b->parentID, a->id);
    EXPECT_EQ(b->logicalSize, 1000 + 20000);
    EXPECT_EQ(b->fileCount, 2);
    // Allocated sizes depend on the file system's block size, so they are read from the files
    // themselves rather than written as constants.
    EXPECT_EQ(b->allocatedSize, allocatedOf(f.at("a/b/small")) + allocatedOf(f.at("a/b/big")));
    EXPECT_EQ(a->logicalSize, 5000 + 1000 + 20000);
    EXPECT_EQ(a->fileCount, 3);
    // A symbolic link's logical size is the length of its target text. The target "a" gives 1
    // byte, so the root's sum is 100 + 5000 + 1000 + 20000 + 1 = 26101.
    const std::int64_t linkLength = static_cast<std::int64_t>(std::string("a").size());
    EXPECT_EQ(root->logicalSize, 100 + 5000 + 1000 + 20000 + linkLength);
    // Four files and the link make five: anything that is not a folder counts, with or without a
    // row.
    EXPECT_EQ(root->fileCount, 5);
    EXPECT_EQ(root->kind, ItemKind::directory);
    EXPECT_EQ(root->linkCount, 1);

    // At the minimum size a file gets a row; below it none.
    EXPECT_TRUE(f.row("a/exact"));
    EXPECT_TRUE(f.row("a/b/big"));
    EXPECT_FALSE(f.row("a/b/small"));
    EXPECT_FALSE(f.row("top"));
    EXPECT_FALSE(f.row("link"));
    EXPECT_EQ(f.row("a/b/big")->parentID, b->id);
    EXPECT_EQ(f.row("a/b/big")->kind, ItemKind::file);

    EXPECT_EQ(summary.roots, std::vector<std::string>{f.root});
    // Two folders, four files and one link give 7; the root itself is not among them.
    EXPECT_EQ(summary.itemsScanned, 7); // every entry, folders included
    // Rows and scanned entries are different figures. Here the rows are the root, a, a/b, a/exact
    // and a/b/big, five against seven scanned.
    EXPECT_EQ(summary.rowsIndexed, f.rowsIn("items"));
    EXPECT_EQ(summary.logicalBytes, root->logicalSize);
    EXPECT_EQ(summary.allocatedBytes, root->allocatedSize);
    EXPECT_EQ(summary.backend, "getattrlistbulk");
    EXPECT_FALSE(summary.cancelled);
    // Rows pass through staging before they reach items, so a finished scan must leave none
    // behind.
    EXPECT_EQ(f.rowsIn("staging"), 0);

    const std::vector<ScanRootRecord> records = f.index->roots();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].path, f.root);
    EXPECT_EQ(records[0].items, 7);
    // The record carries the time the scan started, not the time it ended.
    EXPECT_EQ(records[0].scannedAt, summary.startedAt);
}

// A package is marked by its kind but treated as a folder otherwise: its content gets rows and
// counts towards it. The minimum size of 0 lets the 10-byte file and the link have rows too.
TEST(StorageScannerWalk, PackagesAreWalkedAndSymlinksAreRowsOfTheirOwn) {
    ScanFixture f;
    f.tree.makeFolder("Tool.app/Contents");
    f.tree.writeFile("Tool.app/Contents/binary", 10);
    std::filesystem::create_symlink("Tool.app", f.at("alias"));

    f.scanner().scanSync(requestFor({f.root}, 0));

    EXPECT_EQ(f.row("Tool.app")->kind, ItemKind::package);
    EXPECT_EQ(f.row("Tool.app/Contents")->kind, ItemKind::directory);
    EXPECT_EQ(f.row("Tool.app")->fileCount, 1);
    EXPECT_EQ(f.row("alias")->kind, ItemKind::symlink);
    // The link is not followed: nothing below it is indexed.
    EXPECT_FALSE(f.row("alias/Contents"));
}

// The order in which the two folders are walked is not fixed, so the test accepts the blocks under
// either one, but not under both and not split between them.
TEST(StorageScannerWalk, HardLinksCountTheirBlocksOnceWhereMetFirst) {
    ScanFixture f;
    f.tree.makeFolder("one");
    f.tree.makeFolder("two");
    f.tree.writeFile("one/file", 50000);
    std::filesystem::create_hard_link(f.at("one/file"), f.at("two/link"));
    const std::int64_t blocks = allocatedOf(f.at("one/file"));

    f.scanner().scanSync(requestFor({f.root}, 0));

    const auto one = f.row("one");
    const auto two = f.row("two");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->logicalSize, 50000);
    EXPECT_EQ(two->logicalSize, 50000);
    EXPECT_EQ(one->fileCount, 1);
    EXPECT_EQ(two->fileCount, 1);
    // One folder carries the full figure and the other 0. The sum alone would also accept a split,
    // so the next check rules that out.
    EXPECT_EQ(one->allocatedSize + two->allocatedSize, blocks);
    EXPECT_TRUE(one->allocatedSize == 0 || two->allocatedSize == 0);
    EXPECT_EQ(f.row("")->allocatedSize, blocks);
    // Only allocated blocks are counted once. Logical size is added for each name, 2 × 50000.
    EXPECT_EQ(f.row("")->logicalSize, 100000);
    for (const char* name : {"one/file", "two/link"}) {
        const auto file = f.row(name);
        ASSERT_TRUE(file) << name;
        EXPECT_TRUE(file->flags.contains(ItemFlags::hardLinked)) << name;
        // Both file rows show the full block count, even the one whose folder was charged nothing.
        // Adding up file rows therefore gives more than the folder's total when hard links are
        // present.
        EXPECT_EQ(file->allocatedSize, blocks) << name;
        EXPECT_EQ(file->linkCount, 2) << name;
    }
}

// The table is keyed by device and inode together and holds at most the number of entries given to
// it, here 2. Once full it refuses new keys but still recognises the ones it holds.
TEST(StorageScannerWalk, HardLinkTableRecordsUntilFull) {
    HardLinkTable table(2);
    EXPECT_EQ(table.note(1, 10), HardLinkTable::Outcome::first);
    EXPECT_EQ(table.note(1, 10), HardLinkTable::Outcome::repeated);
    EXPECT_EQ(table.note(2, 10), HardLinkTable::Outcome::first); // another device
    EXPECT_EQ(table.note(1, 11), HardLinkTable::Outcome::saturated);
    // A refused key is not remembered, so asking again gives saturated once more and not repeated.
    EXPECT_EQ(table.note(1, 11), HardLinkTable::Outcome::saturated);
    EXPECT_EQ(table.note(2, 10), HardLinkTable::Outcome::repeated);
    EXPECT_EQ(table.size(), 2U);
}

// Checks how the requested list turns into the list that is walked: links are resolved, duplicates
// and roots inside other roots are dropped, and what is not an existing folder is reported as
// missing in the form it was given.
TEST(StorageScannerWalk, RootsAreResolvedDeduplicatedAndMissingOnesListedAsGiven) {
    ScanFixture f;
    f.tree.makeFolder("home/Library");
    f.tree.makeFolder("home-b");
    f.tree.makeFolder("real");
    f.tree.writeFile("plain", 10);
    std::filesystem::create_directory_symlink(f.at("real"), f.at("linked"));
    const std::string home = f.at("home");

    struct Case {
        std::vector<std::string> roots;
        std::vector<std::string> walked;
        std::vector<std::string> missing;
    };
    // The third case also shows that the walked list need not keep the request's order: home-b was
    // given first, yet home comes first. The sixth has an existing plain file as a root, which
    // counts as missing, and a path with "/./" that is reduced to home.
    const std::vector<Case> cases = {
        {{home, home + "/Library", home}, {home}, {}},
        {{home + "/Library", home}, {home}, {}},
        // A sibling whose name extends the other's is not inside it.
        {{f.at("home-b"), home}, {home, f.at("home-b")}, {}},
        {{f.at("linked")}, {f.at("real")}, {}},
        {{f.at("linked"), f.at("real")}, {f.at("real")}, {}},
        {{f.at("nowhere"), f.at("plain"), f.root + "/./home"},
         {home},
         {f.at("nowhere"), f.at("plain")}},
        {{"relative/path"}, {}, {"relative/path"}},
    };
    for (const Case& c : cases) {
        // The depth limit of 1 is enough here, since the test looks at which roots are walked and
        // not at what lies deep inside them.
        const ScanSummary summary = f.scanner().scanSync(requestFor(c.roots, 0, {}, 1));
        EXPECT_EQ(summary.roots, c.walked) << c.roots.front();
        EXPECT_EQ(summary.missingRoots, c.missing) << c.roots.front();
    }
    // Rows are stored under the resolved path, so the name of the link used to ask for the folder
    // has no row.
    EXPECT_TRUE(f.row("real"));
    EXPECT_FALSE(f.row("linked"));
}

// A skipped folder is not left out: it keeps a row flagged as skipped, with sizes and counts of
// zero and no children. That makes the gap visible to whoever reads the index.
TEST(StorageScannerWalk, ExcludedFoldersAndDepthLimitGiveSkippedMarkerRows) {
    ScanFixture f;
    f.tree.makeFolder("keep/deep");
    f.tree.makeFolder("private/inner");
    f.tree.makeFolder("Bundle.app");
    f.tree.writeFile("direct", 3000);
    f.tree.writeFile("keep/deep/file", 7000);
    f.tree.writeFile("private/inner/secret", 9000);

    struct Case {
        const char* label;
        std::vector<std::string> excluded;
        std::int64_t maxDepth;
        std::set<std::string> skipped; // relative paths of the marker rows
    };
    // An exclusion that covers the root does not stop the walk: the root is still listed and its
    // subfolders become markers. Depth counts from the root, so limit 1 marks keep, private and
    // Bundle.app, while limit 2 enters those and marks keep/deep and private/inner.
    const std::vector<Case> cases = {
        {"excluded folder", {f.at("private")}, 256, {"private"}},
        {"excluded with a trailing slash", {f.at("private") + "/"}, 256, {"private"}},
        {"excluded below", {f.at("private/inner")}, 256, {"private/inner"}},
        {"excluded root", {f.root}, 256, {"keep", "private", "Bundle.app"}},
        {"excluded everything", {"/"}, 256, {"keep", "private", "Bundle.app"}},
        {"depth 1", {}, 1, {"keep", "private", "Bundle.app"}},
        {"depth 2", {}, 2, {"keep/deep", "private/inner"}},
        {"unusable exclusions ignored", {"relative", "/a/../b"}, 256, {}},
    };
    for (const Case& c : cases) {
        // The cases run against one index, so each scan also has to replace the markers of the one
        // before. The last case expects none although the depth 2 case has just left two.
        f.scanner().scanSync(requestFor({f.root}, 0, c.excluded, c.maxDepth));
        std::set<std::string> skipped;
        for (const IndexedItem& item : f.index->items(ItemFlags::skipped, -1)) {
            // Cuts off the root and the slash after it, which leaves the relative path used in the
            // table of cases.
            skipped.insert(item.path.substr(f.root.size() + 1));
            EXPECT_EQ(item.logicalSize, 0) << c.label;
            EXPECT_EQ(item.allocatedSize, 0) << c.label;
            EXPECT_EQ(item.fileCount, 0) << c.label;
            // A marker's private size may be zero or unknown, depending on the volume the tests
            // run on, and both are accepted.
            EXPECT_EQ(item.privateSize.value_or(0), 0) << c.label;
            EXPECT_EQ(f.index->childCount(item.id), 0) << c.label;
        }
        EXPECT_EQ(skipped, c.skipped) << c.label;
        // Entries directly in the root are always indexed.
        EXPECT_TRUE(f.row("direct")) << c.label;
    }

    // With every subfolder skipped the root counts only what lies directly in it.
    f.scanner().scanSync(requestFor({f.root}, 0, {}, 1));
    // Only the 3000 bytes of "direct" remain; the 7000 and 9000 bytes lie below markers and are
    // not added.
    EXPECT_EQ(f.row("")->logicalSize, 3000);
    EXPECT_EQ(f.row("")->fileCount, 1);
    // A package that is skipped still keeps its kind, although nothing inside it was read.
    EXPECT_EQ(f.row("Bundle.app")->kind, ItemKind::package);
}

// On a volume that never shares blocks every row's private size is its allocated size,
// symbolic links, special files and marker rows alike, so folders keep a known figure. On
// one that may share, a file whose extent map cannot be read has no private size, and marker
// rows and such objects
// leave their folders' private sizes unknown all the way up, so that no estimate claims
// blocks are shared.
TEST(StorageScannerWalk, FolderPrivateSizeFollowsWhetherTheVolumeSharesBlocks) {
    ScanFixture f;
    f.tree.makeFolder("plain/files");
    f.tree.makeFolder("withlink/sub");
    f.tree.makeFolder("withskip/excluded");
    f.tree.makeFolder("withfifo");
    f.tree.writeFile("plain/files/a", 5000);
    f.tree.writeFile("withlink/sub/b", 5000);
    f.tree.writeFile("withskip/excluded/c", 5000);
    std::filesystem::create_symlink("b", f.at("withlink/sub/alias"));
    // The pipe stands for the special files: an object with a row but no extents to read.
    ASSERT_EQ(::mkfifo(f.at("withfifo/pipe").c_str(), 0600), 0);

    struct Case {
        const char* label;
        std::int64_t volumeType;
        bool shares;
    };
    constexpr std::int64_t ext4 = 0xEF53;
    constexpr std::int64_t btrfs = 0x9123683E;
    for (const Case& c : {Case{"ext4", ext4, false}, Case{"btrfs", btrfs, true}}) {
        platform::SystemCalls calls = platform::SystemCalls::real();
        // The real call fills the structure first and only the type is replaced, so the other
        // figures still describe the actual volume. The reference to c is good for this pass of
        // the loop, and the scanner is used within it.
        calls.fstatfs = [&c](int fd, struct statfs* out) {
            const int result = ::fstatfs(fd, out);
            out->f_type = c.volumeType;
            return result;
        };
        // Makes the extent map of each file unreadable, so on the sharing volume even the ordinary
        // file plain/files/a has no private size, and that carries up through plain/files and
        // plain to the root.
        calls.fiemap = [](int, struct fiemap*) {
            errno = EOPNOTSUPP;
            return -1;
        };
        f.scanner(calls).scanSync(requestFor({f.root}, 0, {f.at("withskip/excluded")}, 256));
        for (const char* path : {"", "plain", "plain/files", "plain/files/a", "withlink",
                                 "withlink/sub", "withlink/sub/b", "withlink/sub/alias", "withskip",
                                 "withskip/excluded", "withfifo", "withfifo/pipe"}) {
            const auto row = f.row(path);
            ASSERT_TRUE(row) << c.label << " " << path;
            // On ext4 the expected value is the row's own allocated size, which for the marker is
            // 0; on btrfs each listed row must be unknown. An unknown size is an empty optional
            // and must not be confused with 0.
            EXPECT_EQ(row->privateSize,
                      c.shares ? std::nullopt : std::optional<std::int64_t>(row->allocatedSize))
                << c.label << " " << path;
        }
        EXPECT_EQ(f.row("withskip/excluded")->flags, ItemFlags::skipped) << c.label;
    }
}

// A table whose openat refuses, with `error`, every directory of the given name.
platform::SystemCalls refusingOpen(std::string name, int error) {
    // Other entries of the table stay real. The lambda holds its own copy of the name, because the
    // table outlives this call, and compares it with the whole child argument, so a longer path
    // ending in that name would not match.
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.openat = [name, error](int dirFD, const char* child, int flags) {
        if (child == name) {
            errno = error;
            return -1;
        }
        return ::openat(dirFD, child, flags);
    };
    return calls;
}

// Separates two flags: denied belongs to the folder that could not be opened, incomplete to each
// folder above it whose totals may therefore be too small. Siblings keep neither.
TEST(StorageScannerWalk, FoldersThatCannotBeOpenedAreDeniedAndTheirAncestorsIncomplete) {
    ScanFixture f;
    f.tree.makeFolder("a/b/secret");
    f.tree.makeFolder("a/side");
    f.tree.makeFolder("other");
    f.tree.writeFile("a/b/secret/hidden", 10);
    f.tree.writeFile("a/b/seen", 10);

    const ScanSummary summary =
        f.scanner(refusingOpen("secret", EACCES)).scanSync(requestFor({f.root}, 0));

    const auto secret = f.row("a/b/secret");
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->flags.contains(ItemFlags::denied));
    EXPECT_EQ(secret->logicalSize, 0);
    EXPECT_EQ(secret->fileCount, 0);
    EXPECT_FALSE(f.row("a/b/secret/hidden"));
    for (const char* ancestor : {"a/b", "a", ""}) {
        EXPECT_TRUE(f.row(ancestor)->flags.contains(ItemFlags::incomplete)) << ancestor;
        EXPECT_FALSE(f.row(ancestor)->flags.contains(ItemFlags::denied)) << ancestor;
    }
    EXPECT_FALSE(f.row("a/side")->flags.contains(ItemFlags::incomplete));
    EXPECT_FALSE(f.row("other")->flags.contains(ItemFlags::incomplete));
    // Only "seen" is counted. The file inside the closed folder is unknown to the walk, which is
    // why a/b has to be marked incomplete.
    EXPECT_EQ(f.row("a/b")->fileCount, 1);
    EXPECT_EQ(summary.deniedDirectories, 1);
    EXPECT_EQ(summary.deniedPaths, std::vector<std::string>{f.at("a/b/secret")});
    EXPECT_EQ(f.index->roots().at(0).deniedDirectories, 1);
}

TEST(StorageScannerWalk, VanishedFoldersAreDroppedSilently) {
    // These errors mean the name no longer leads to the folder that was listed: it is gone, it is
    // a link that may not be followed, or it is not a folder. That is a change on disk and not a
    // refusal, so no row, no denial and no incomplete flag may result.
    for (const int error : {ENOENT, ELOOP, ENOTDIR}) {
        ScanFixture f;
        f.tree.makeFolder("gone");
        f.tree.makeFolder("kept");
        const ScanSummary summary =
            f.scanner(refusingOpen("gone", error)).scanSync(requestFor({f.root}, 0));
        EXPECT_FALSE(f.row("gone")) << error;
        EXPECT_TRUE(f.row("kept")) << error;
        EXPECT_EQ(summary.deniedDirectories, 0) << error;
        EXPECT_FALSE(f.row("")->flags.contains(ItemFlags::incomplete)) << error;
    }
}

// Here the folder opens but reading its entries fails. The outcome must match a refused open:
// denied, zero sizes and incomplete ancestors.
TEST(StorageScannerWalk, FoldersWhoseListingFailsAreDeniedWithSizesZero) {
    ScanFixture f;
    f.tree.makeFolder("a/unreadable/inner");
    f.tree.writeFile("a/unreadable/file", 5000);
    platform::SystemCalls calls = platform::SystemCalls::real();
    // The original entry is copied into the lambda before the assignment replaces it. Calling
    // through the table from inside the lambda would call itself without end.
    calls.getdents64 = [real = calls.getdents64](int fd, void* buffer, size_t size) -> ssize_t {
        // The call receives only a descriptor, so the folder is recognised by the path behind it.
        if (endsWith(pathOfDescriptor(fd), "/unreadable")) {
            errno = EIO;
            return -1;
        }
        return real(fd, buffer, size);
    };

    const ScanSummary summary = f.scanner(calls).scanSync(requestFor({f.root}, 0));

    const auto unreadable = f.row("a/unreadable");
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->flags.contains(ItemFlags::denied));
    EXPECT_EQ(unreadable->logicalSize, 0);
    EXPECT_EQ(unreadable->fileCount, 0);
    EXPECT_FALSE(f.row("a/unreadable/inner"));
    EXPECT_TRUE(f.row("a")->flags.contains(ItemFlags::incomplete));
    EXPECT_TRUE(f.row("")->flags.contains(ItemFlags::incomplete));
    EXPECT_EQ(summary.deniedPaths, std::vector<std::string>{f.at("a/unreadable")});

    // A root whose listing fails is still committed, denied and empty.
    const ScanSummary rootSummary =
        f.scanner(calls).scanSync(requestFor({f.at("a/unreadable")}, 0));
    EXPECT_EQ(rootSummary.deniedDirectories, 1);
    EXPECT_TRUE(f.row("a/unreadable")->flags.contains(ItemFlags::denied));
}

// With 51 refused folders the list of paths stops at 50, while the counter and the flagged rows
// still cover the fifty-first. Use the counter, not the length of the list, to learn how many were
// denied.
TEST(StorageScannerWalk, OnlyTheFirstFiftyDeniedPathsAreListed) {
    ScanFixture f;
    for (int i = 0; i < 51; ++i) {
        f.tree.makeFolder("locked" + std::to_string(i));
    }
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.openat = [](int dirFD, const char* child, int flags) {
        if (std::string_view(child).starts_with("locked")) {
            errno = EACCES;
            return -1;
        }
        return ::openat(dirFD, child, flags);
    };
    const ScanSummary summary = f.scanner(calls).scanSync(requestFor({f.root}, 0));
    EXPECT_EQ(summary.deniedDirectories, 51);
    EXPECT_EQ(summary.deniedPaths.size(), 50U);
    EXPECT_EQ(f.index->count(ItemFlags::denied), 51);
}

// Unlike a root whose listing fails, a root that cannot be opened at all commits nothing: no rows
// are written and the rows of the earlier scan stay. The summary still names it as a root and
// counts it as denied.
TEST(StorageScannerWalk, ARootThatCannotBeOpenedKeepsWhatTheIndexHad) {
    ScanFixture f;
    f.tree.makeFolder("closed/inner");
    f.scanner().scanSync(requestFor({f.at("closed")}, 0));
    ASSERT_TRUE(f.row("closed/inner"));

    const ScanSummary summary =
        f.scanner(refusingOpen("closed", EACCES)).scanSync(requestFor({f.at("closed")}, 0));

    EXPECT_EQ(summary.roots, std::vector<std::string>{f.at("closed")});
    EXPECT_EQ(summary.deniedDirectories, 1);
    EXPECT_EQ(summary.rowsIndexed, 0);
    EXPECT_TRUE(f.row("closed/inner"));
}

// A table that shows the folder "vol" and everything in it on another device.
platform::SystemCalls withForeignVolume() {
    // Two tests are needed: one for the folder itself, whose path ends in "/vol", and one for
    // anything deeper, whose path contains "/vol/". A name such as "volume" matches neither.
    const auto foreign = [](const std::string& path) {
        return endsWith(path, "/vol") || path.find("/vol/") != std::string::npos;
    };
    // The same pair of numbers has to be used here, in the statx fields below and in the test that
    // compares devices, because statx reports major and minor apart and fstat reports them
    // combined.
    const std::int64_t device = platform::deviceNumber(250, 7);
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.statx = [=](int dirFD, const char* name, int flags, unsigned mask, struct statx* out) {
        const int result = ::statx(dirFD, name, flags, mask, out);
        // Entries are looked up relative to their parent, so "vol" is recognised by its name while
        // its parent is still local, and things inside it by the folder they are looked up from.
        if (result == 0 && (std::string_view(name) == "vol" || foreign(pathOfDescriptor(dirFD)))) {
            out->stx_dev_major = 250;
            out->stx_dev_minor = 7;
        }
        return result;
    };
    // An opened folder must report the same device as its entry did under statx, so both calls are
    // altered together.
    calls.fstat = [=](int fd, struct stat* out) {
        const int result = ::fstat(fd, out);
        if (result == 0 && foreign(pathOfDescriptor(fd))) {
            out->st_dev = static_cast<dev_t>(device);
        }
        return result;
    };
    return calls;
}

TEST(StorageScannerWalk, OtherVolumesAreMarkedUnlessCrossed) {
    ScanFixture f;
    f.tree.makeFolder("vol/inner");
    f.tree.writeFile("vol/inner/file", 5000);
    f.tree.writeFile("local", 10);
    const std::int64_t foreign = platform::deviceNumber(250, 7);

    // Without crossing, the foreign folder gets a mount point row with its own device and zero
    // size, and nothing below it is read.
    const ScanSummary kept = f.scanner(withForeignVolume()).scanSync(requestFor({f.root}, 0));
    const auto vol = f.row("vol");
    ASSERT_TRUE(vol);
    EXPECT_TRUE(vol->flags.contains(ItemFlags::mountPoint));
    EXPECT_EQ(vol->logicalSize, 0);
    EXPECT_EQ(vol->dev, foreign);
    EXPECT_FALSE(f.row("vol/inner"));
    EXPECT_EQ(kept.skippedMountPoints, std::vector<std::string>{f.at("vol")});

    const ScanSummary crossed =
        f.scanner(withForeignVolume()).scanSync(requestFor({f.root}, 0, {}, 256, true));
    EXPECT_TRUE(crossed.skippedMountPoints.empty());
    const std::int64_t rootDevice = f.row("")->dev;
    // Guards the checks around it: if the test volume really had this device number, local and
    // foreign rows could not be told apart.
    EXPECT_NE(rootDevice, foreign);
    // Once crossed, folders carry the device of the scanned root, even those on the other volume,
    // while a file keeps the device it lies on.
    EXPECT_EQ(f.row("vol")->dev, rootDevice);
    EXPECT_EQ(f.row("vol/inner")->dev, rootDevice);
    EXPECT_EQ(f.row("vol/inner/file")->dev, foreign);
    EXPECT_EQ(f.row("local")->dev, rootDevice);
    EXPECT_EQ(f.row("")->fileCount, 2);
}

TEST(StorageScannerWalk, RootOfTheVolumeHasNameSlashAndNoDoubledSlashes) {
    ScanFixture f;
    // Excluding "/" keeps this scan of the real machine to one level: the root's subfolders become
    // markers and are not entered.
    const ScanSummary summary = f.scanner().scanSync(requestFor({"/"}, 0, {"/"}));
    EXPECT_EQ(summary.roots, std::vector<std::string>{"/"});
    const auto root = f.index->item("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "/");
    EXPECT_FALSE(root->parentID);
    const auto tmp = f.index->item("/tmp");
    ASSERT_TRUE(tmp);
    EXPECT_EQ(tmp->parentID, root->id);
    EXPECT_TRUE(tmp->flags.contains(ItemFlags::skipped));
    for (const IndexedItem& child : f.index->children(root->id, ItemSort::name, -1, 0)) {
        // Joining the root's path and a name with the usual separator would give "//tmp"; the path
        // must be "/tmp".
        EXPECT_EQ(child.path, "/" + child.name);
    }
}

// Rescanning a folder inside a recorded root renews just that part. The new rows hang under the
// existing parent, the totals above are brought up to date, and no second root record appears.
TEST(StorageScannerWalk, WalkingInsideARecordedRootReplacesTheSubtreeWithoutARecord) {
    ScanFixture f;
    f.tree.makeFolder("Downloads/old");
    f.tree.writeFile("file", 1000);
    f.scanner().scanSync(requestFor({f.root}, 0));
    const std::int64_t rootFiles = f.row("")->fileCount;

    std::filesystem::remove_all(f.at("Downloads/old"));
    f.tree.makeFolder("Downloads/new");
    f.tree.writeFile("Downloads/new/got", 2000);
    f.scanner().scanSync(requestFor({f.at("Downloads")}, 0));

    EXPECT_FALSE(f.row("Downloads/old"));
    EXPECT_TRUE(f.row("Downloads/new/got"));
    EXPECT_EQ(f.row("Downloads")->parentID, f.row("")->id);
    // The root had one file before. The removed folder was empty and "got" is new, so the count
    // rises by exactly one.
    EXPECT_EQ(f.row("")->fileCount, rootFiles + 1);
    const std::vector<ScanRootRecord> records = f.index->roots();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].path, f.root);
}

TEST(StorageScannerWalk, IdentifiersStayUniqueAcrossReservedBlocks) {
    ScanFixture f;
    f.tree.makeFolder("many");
    // The files stay empty; the minimum size of 0 still gives each a row. With the folder and the
    // root that makes 20,050 + 2 = 20,052 rows, which one block of 20,000 identifiers cannot hold.
    for (int i = 0; i < 20'050; ++i) {
        const platform::FileDescriptor fd(::open(f.at("many/f" + std::to_string(i)).c_str(),
                                                 O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd);
    }
    const ScanSummary summary = f.scanner().scanSync(requestFor({f.root}, 0));

    EXPECT_EQ(summary.rowsIndexed, 20'052);
    EXPECT_EQ(f.rowsIn("items"), 20'052);
    EXPECT_EQ(f.db().scalar("SELECT COUNT(DISTINCT id) FROM items").intValue(), 20'052);
    EXPECT_EQ(f.db()
                  .scalar("SELECT COUNT(*) FROM items WHERE parent = ?", {f.row("many")->id})
                  .intValue(),
              20'050);
    // Two blocks of 20,000 were reserved; the next walk starts after both.
    const std::int64_t first = f.db().scalar("SELECT MIN(id) FROM items").intValue().value_or(0);
    // The unused rest of the second block is not handed back: if the first identifier were 1, the
    // last would be 20,052 but the next walk would begin at 40,001.
    EXPECT_EQ(f.index->meta("next_id"), std::to_string(first + 40'000));
}

// Progress reports go out at most every 0.2 s of the monotonic clock, which here moves
// by a tenth of a second at every look; the wall clock moves with it.
TEST(StorageScannerWalk, ProgressIsThrottledAndEndsWithAFinalReport) {
    ScanFixture f;
    for (int i = 0; i < 12; ++i) {
        f.tree.makeFolder("d" + std::to_string(i) + "/sub");
    }
    // Both clocks share this counter, but only a look at the monotonic one advances it.
    auto ticks = std::make_shared<int>(0);
    ScanClocks clocks;
    clocks.monotonic = [ticks] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(100 * ++*ticks));
    };
    clocks.wall = [ticks] { return Date(1000.0 + 0.1 * *ticks); };

    std::vector<ScanProgress> reports;
    const ScanSummary summary =
        f.scanner(platform::SystemCalls::real(), clocks)
            .scanSync(requestFor({f.root}, 0), {}, [&](ScanProgress p) { reports.push_back(p); });

    ASSERT_GE(reports.size(), 3U);
    // Twelve folders with one subfolder each make 24.
    EXPECT_LT(reports.size(), 24U); // 24 folders pushed, far fewer reports
    // The final report is left out because it is sent without regard to the interval and has no
    // current path. The small tolerance allows for rounding when the gap is exactly 0.2 s.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_GT(reports[i].elapsed - reports[i - 1].elapsed, 0.2 - 1e-9);
        EXPECT_GE(reports[i].itemsScanned, reports[i - 1].itemsScanned);
        EXPECT_FALSE(reports[i].currentPath.empty());
        EXPECT_EQ(reports[i].rootCount, 1);
        EXPECT_EQ(reports[i].rootIndex, 0);
    }
    const ScanProgress& last = reports.back();
    EXPECT_TRUE(last.currentPath.empty());
    // The index counts finished roots, so it is 0 while the single root is walked and 1 at the
    // end.
    EXPECT_EQ(last.rootIndex, 1);
    EXPECT_EQ(last.itemsScanned, summary.itemsScanned);
    EXPECT_DOUBLE_EQ(last.elapsed, summary.duration);
    EXPECT_GT(summary.duration, 0);
    // Holds only if the wall clock is read before the first look at the monotonic one; a single
    // tick earlier would give 1000.1.
    EXPECT_EQ(summary.startedAt, Date(1000.0));

    // A clock that stands still gives only the final report.
    ScanClocks still;
    still.monotonic = [] { return std::chrono::steady_clock::time_point(); };
    reports.clear();
    f.scanner(platform::SystemCalls::real(), still)
        .scanSync(requestFor({f.root}, 0), {}, [&](ScanProgress p) { reports.push_back(p); });
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_TRUE(reports[0].currentPath.empty());
}

TEST(StorageScannerWalk, CancellingInTheSecondRootKeepsTheFirstCommittedAndTheSecondAsItWas) {
    ScanFixture f;
    f.tree.makeFolder("first/a");
    f.tree.makeFolder("second/old");
    // Gives the second root rows from before, so that the cancelled scan has something it could
    // wrongly replace.
    f.scanner().scanSync(requestFor({f.at("second")}, 0));
    const Date before = f.row("second")->scannedAt;
    std::filesystem::remove_all(f.at("second/old"));
    f.tree.makeFolder("second/new/deeper");

    bool stop = false;
    std::vector<ScanProgress> reports;
    const ScanSummary summary =
        f.scanner(platform::SystemCalls::real(), everyStepReports())
            .scanSync(
                requestFor({f.at("first"), f.at("second")}, 0), [&] { return stop; },
                [&](ScanProgress p) {
                    // The flag is set by the first report from inside the second root and then
                    // stays set, since the final report has an empty path and would otherwise
                    // clear it. The walk learns of it through the other callback.
                    stop = stop || p.currentPath.starts_with(f.at("second"));
                    reports.push_back(std::move(p));
                });

    EXPECT_TRUE(summary.cancelled);
    EXPECT_GT(summary.duration, 0);
    EXPECT_TRUE(f.row("first/a"));
    // This folder no longer exists on disk. Its row shows that the cancelled root kept its old
    // content as a whole, along with its old scan time.
    EXPECT_TRUE(f.row("second/old"));
    EXPECT_FALSE(f.row("second/new"));
    EXPECT_EQ(f.row("second")->scannedAt, before);
    EXPECT_EQ(f.rowsIn("staging"), 0);
    std::set<std::string> recorded;
    for (const ScanRootRecord& record : f.index->roots()) {
        recorded.insert(record.path);
    }
    EXPECT_EQ(recorded, (std::set<std::string>{f.at("first"), f.at("second")}));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().currentPath.empty());
    // The final report gives the number of requested roots even though the second was not
    // finished.
    EXPECT_EQ(reports.back().rootIndex, 2);
    // The gate is free again.
    EXPECT_TRUE(f.index->scanGate().try_lock());
    // The successful try_lock above took the gate, so it has to be released here.
    f.index->scanGate().unlock();
}

// The index is written on a thread of its own; whichever write fails, and wherever the
// walk is by then, the scan fails with that error, the roots committed before stay, and
// staging is empty.
TEST(StorageScannerWalk, ADatabaseFailureEndsTheWalkWithTheRootsBeforeItCommitted) {
    struct Case {
        const char* label;
        const char* trigger;
        bool cancelInSecond;
        bool firstCommitted;
    };
    // The first two triggers fail while rows of the second root are staged, after the first root
    // was committed; the other two refuse the commit of the first. In the last case the database
    // error must win over the cancellation, so an exception is expected and not a cancelled
    // summary.
    const std::vector<Case> cases = {
        {"the second root's last batch", "BEFORE INSERT ON staging WHEN NEW.path LIKE '%boom%'",
         false, true},
        // More rows than one batch, so that the failing batch is staged during the walk.
        {"a batch in the middle of the second root",
         "BEFORE INSERT ON staging WHEN NEW.path LIKE '%many/f4%'", false, true},
        {"the first root's commit", "BEFORE INSERT ON items WHEN NEW.path LIKE '%first%'", false,
         false},
        {"the first root's commit, then a cancellation",
         "BEFORE INSERT ON items WHEN NEW.path LIKE '%first%'", true, false},
    };
    for (const Case& c : cases) {
        ScanFixture f;
        f.tree.makeFolder("first/a");
        f.tree.makeFolder("second/boom");
        f.tree.makeFolder("second/many");
        for (int i = 0; i < 4500; ++i) {
            f.tree.writeFile("second/many/f" + std::to_string(i), 1);
        }
        // A TEMP trigger exists only on the connection that created it, so it acts on the walk
        // because the walk writes through that same connection. RAISE(ABORT) makes the matching
        // insert fail with an SQL error.
        f.db().execute(std::string("CREATE TEMP TRIGGER refuse ") + c.trigger +
                       " BEGIN SELECT RAISE(ABORT, 'refused'); END");

        bool stop = false;
        EXPECT_THROW(f.scanner(platform::SystemCalls::real(), everyStepReports())
                         .scanSync(
                             requestFor({f.at("first"), f.at("second")}, 0), [&] { return stop; },
                             [&](const ScanProgress& p) {
                                 stop =
                                     c.cancelInSecond && p.currentPath.starts_with(f.at("second"));
                             }),
                     DatabaseError)
            << c.label;

        // In each case the second root must leave no row, whatever happened to the first.
        EXPECT_EQ(f.row("first/a").has_value(), c.firstCommitted) << c.label;
        EXPECT_FALSE(f.row("second")) << c.label;
        EXPECT_EQ(f.rowsIn("staging"), 0) << c.label;
        // The exception must not leave the gate locked, or the next scan of this index could not
        // start.
        EXPECT_TRUE(f.index->scanGate().try_lock()) << c.label;
        f.index->scanGate().unlock();
    }
}

// The walk's own checkpoints stand in for the connection's automatic ones only while it
// writes: afterwards the connection checkpoints as it was set to, whether the walk ended
// normally or not, and another connection sees every row.
TEST(StorageScannerWalk, AWalkGivesTheIndexItsAutomaticCheckpointsBack) {
    ScanFixture f;
    f.tree.makeFolder("many");
    for (int i = 0; i < 4500; ++i) {
        f.tree.writeFile("many/f" + std::to_string(i), 1);
    }
    // The value differs from SQLite's default of 1000 pages, so falling back to the default would
    // be noticed as well as leaving checkpoints switched off.
    f.db().execute("PRAGMA wal_autocheckpoint=321");
    f.scanner().scanSync(requestFor({f.root}, 0));
    EXPECT_EQ(f.db().scalar("PRAGMA wal_autocheckpoint").intValue(), 321);
    // A freshly opened connection sees committed rows only: 4500 files, the folder and the root.
    EXPECT_EQ(Database::open(f.db().path())->scalar("SELECT COUNT(*) FROM items").intValue(),
              4502);

    f.db().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT "
                   "RAISE(ABORT, 'refused'); END");
    // A new file, so that the walk has a row to insert (unchanged rows are not written).
    f.tree.writeFile("many/new", 1);
    EXPECT_THROW(f.scanner().scanSync(requestFor({f.root}, 0)), DatabaseError);
    // The setting has to come back on the error path too, after the exception has left the scan.
    EXPECT_EQ(f.db().scalar("PRAGMA wal_autocheckpoint").intValue(), 321);
}

// A walk killed in the middle leaves rows in `staging` and nothing in `items`; the next
// opening of the index throws those rows away.
TEST(StorageScannerWalk, AnInterruptedWalkLeavesNothingAfterReopening) {
    ScanFixture f;
    // 60 folders with 100 files each give 6000 files, enough for rows to be staged well before the
    // walk is done.
    for (int i = 0; i < 60; ++i) {
        f.tree.makeFolder("d" + std::to_string(i));
        for (int j = 0; j < 100; ++j) {
            f.tree.writeFile("d" + std::to_string(i) + "/f" + std::to_string(j), 1);
        }
    }
    // An open SQLite connection must not be carried across a fork, so the parent lets go of its
    // index first and the child opens one of its own on the same data folder.
    f.index.reset();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto index = std::make_shared<StorageIndex>(AppPaths(f.data.path()));
        const StorageScanner scanner(index, ScanBackend::bulk, platform::SystemCalls::real(),
                                     everyStepReports());
        scanner.scanSync(requestFor({f.root}, 0), {}, [&](const ScanProgress&) {
            // The writer stages on its own thread; on a loaded machine it can trail every report
            // of the walk, so each report gives it a moment before the walk goes on.
            for (int look = 0; look < 20; ++look) {
                // Up to 20 looks, 5 ms apart, give the writer about 0.1 s per report. _exit runs
                // no destructors, so the connection is not closed and staging is not tidied, much
                // as if the process had been killed.
                if (index->db()->scalar("SELECT COUNT(*) FROM staging").intValue().value_or(0) >
                    0) {
                    ::_exit(0); // dies with rows staged
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 means the child died with rows staged. Status 1 means the walk ended without any
    // being seen, and the checks after reopening would then prove nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // Opening the index again is the step that clears staging; the checks below would mean nothing
    // on the old object.
    f.index = std::make_shared<StorageIndex>(AppPaths(f.data.path()));
    EXPECT_EQ(f.rowsIn("staging"), 0);
    EXPECT_EQ(f.rowsIn("items"), 0);
    EXPECT_TRUE(f.index->roots().empty());
}

} // namespace
} // namespace orvane
