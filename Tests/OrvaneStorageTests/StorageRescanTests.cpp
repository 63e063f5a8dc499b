/*
 * Checks that rescanning one folder brings the storage index to the state a new walk of the whole
 * tree would give, and that a folder which cannot be read keeps its rows. Each test builds a tree,
 * walks it once to fill the index, changes the disk, the index or the answers of system calls, and
 * then rescans or retries. Failures come in through the system-call table handed to the scanner.
 * They are switched on after the first walk, except in the retry test, where the folder has to be
 * denied from the start.
 */
#include "OrvaneStorage/StorageError.hpp"
#include "RescanTestSupport.hpp"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace orvane {
namespace {

using testing::allocatedOf;
using testing::differing;
using testing::freshWalkRows;
using testing::indexedRows;
using testing::requestFor;
using testing::ScanFixture;
using testing::storedRows;
using testing::SwitchableRefusal;
using testing::walkedScanner;

namespace fs = std::filesystem;

// A file that reaches this size gets a row of its own. A smaller one gets no row but still counts
// in the totals of the folders above it. "keep.bin" has exactly 5000 bytes, so it sits on the
// boundary and is indexed.
constexpr std::int64_t minimum = 5000;

// A tree whose folder "a/b" is the one rescanned, two levels below the walked root.
void buildTree(const ScanFixture& f) {
    // In byte order a space, '-' and '.' come before '/', so "foo bar", "foo-z" and "foo.txt" all
    // fall between "foo" and "foo/". Removing the rows of "foo" by bare prefix, or by that range,
    // would take these siblings with it.
    f.tree.writeFiles({{"a/b/keep.bin", 5000},
                       {"a/b/small.txt", 10},
                       {"a/b/sub/deep/file", 3000},
                       {"a/b/foo/x", 6000},
                       {"a/b/foo bar/y", 6000},
                       {"a/b/foo.txt", 5500},
                       {"a/b/foo-z/w", 6000},
                       {"a/side/file", 700},
                       {"top.bin", 9000}});
}

// One case of the table below. The change runs between the first walk and the rescan. The check
// runs after the comparison with a fresh walk and names the rows that matter for this case, so
// that a fault shared by both ways of scanning still shows.
struct FolderChange {
    const char* name;
    std::function<void(const ScanFixture&)> change;
    std::function<void(const ScanFixture&)> check;
};

// After any change to its own entries, a rescan of "a/b" leaves the index exactly as a
// fresh walk of the tree would write it: rows, parents, totals of every ancestor, flags.
TEST(StorageRescan, ARescannedFolderEndsAsAFreshWalkWouldLeaveIt) {
    const std::vector<FolderChange> cases = {
        {"nothing changed", [](const ScanFixture&) {}, [](const ScanFixture&) {}},
        {"new file at or above the minimum",
         [](const ScanFixture& f) { f.tree.writeFile("a/b/new.bin", 6000); },
         [](const ScanFixture& f) { EXPECT_TRUE(f.row("a/b/new.bin")); }},
        {"new file below the minimum",
         [](const ScanFixture& f) { f.tree.writeFile("a/b/tiny", 20); },
         [](const ScanFixture& f) { EXPECT_FALSE(f.row("a/b/tiny")); }},
        {"file grew", [](const ScanFixture& f) { f.tree.writeFile("a/b/foo.txt", 9000); },
         [](const ScanFixture& f) { EXPECT_EQ(f.row("a/b/foo.txt")->logicalSize, 9000); }},
        {"file shrank below the minimum",
         [](const ScanFixture& f) { f.tree.writeFile("a/b/keep.bin", 100); },
         [](const ScanFixture& f) { EXPECT_FALSE(f.row("a/b/keep.bin")); }},
        {"file deleted", [](const ScanFixture& f) { fs::remove(f.at("a/b/keep.bin")); },
         [](const ScanFixture& f) { EXPECT_FALSE(f.row("a/b/keep.bin")); }},
        {"subfolder deleted beside names that begin like it",
         [](const ScanFixture& f) { fs::remove_all(f.at("a/b/foo")); },
         [](const ScanFixture& f) {
             EXPECT_FALSE(f.row("a/b/foo"));
             EXPECT_FALSE(f.row("a/b/foo/x"));
             for (const char* sibling :
                  {"a/b/foo bar", "a/b/foo bar/y", "a/b/foo.txt", "a/b/foo-z", "a/b/foo-z/w"}) {
                 EXPECT_TRUE(f.row(sibling)) << sibling;
             }
         }},
        {"new subfolder",
         [](const ScanFixture& f) {
             // The new file lies two folders down, so a row for "fresh" alone is not enough: the
             // rescan has to walk a subfolder it has not met before to its end.
             f.tree.makeFolder("a/b/fresh/inner");
             f.tree.writeFile("a/b/fresh/inner/f", 6000);
         },
         [](const ScanFixture& f) { EXPECT_TRUE(f.row("a/b/fresh/inner/f")); }},
        {"subfolder replaced by another of the same name",
         [](const ScanFixture& f) {
             // Made before the old one goes, so that its inode number is another.
             f.tree.makeFolder("a/b/sub.new/other");
             f.tree.writeFile("a/b/sub.new/other/g", 12345);
             fs::remove_all(f.at("a/b/sub"));
             fs::rename(f.at("a/b/sub.new"), f.at("a/b/sub"));
         },
         [](const ScanFixture& f) {
             // The path "a/b/sub" exists before and after, so matching by name alone would keep
             // the old "deep" rows under the new folder.
             EXPECT_FALSE(f.row("a/b/sub/deep"));
             EXPECT_TRUE(f.row("a/b/sub/other/g"));
         }},
        {"two hard links to one file",
         [](const ScanFixture& f) {
             f.tree.writeFile("a/b/h1", 8192);
             // Both names exist before the rescan starts, so the link count is already 2 whichever
             // of them is met first.
             fs::create_hard_link(f.at("a/b/h1"), f.at("a/b/h2"));
         },
         [](const ScanFixture& f) {
             EXPECT_TRUE(f.row("a/b/h2")->flags.contains(ItemFlags::hardLinked));
         }},
        {"symbolic link added",
         [](const ScanFixture& f) { fs::create_symlink("keep.bin", f.at("a/b/link")); },
         [](const ScanFixture&) {}},
        {"file replaced by a folder of the same name",
         [](const ScanFixture& f) {
             // The file has to go first, as a folder cannot be made under a name that is taken.
             // The row at this path then changes kind and gains a child.
             fs::remove(f.at("a/b/keep.bin"));
             f.tree.makeFolder("a/b/keep.bin");
             f.tree.writeFile("a/b/keep.bin/in", 6000);
         },
         [](const ScanFixture& f) { EXPECT_EQ(f.row("a/b/keep.bin")->kind, ItemKind::directory); }},
        {"subfolder replaced by a file of the same name",
         [](const ScanFixture& f) {
             // The reverse of the case before: the row stays at the same path as a file, and the
             // rows below it must go.
             fs::remove_all(f.at("a/b/sub"));
             f.tree.writeFile("a/b/sub", 6000);
         },
         [](const ScanFixture& f) { EXPECT_EQ(f.row("a/b/sub")->kind, ItemKind::file); }},
        {"names that are not UTF-8",
         [](const ScanFixture& f) {
             // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so paths and names have to
             // pass through the index byte for byte. In the literals '.' and '/' end the hex
             // escapes; a following hex digit would be read as part of them.
             f.tree.writeFile("a/b/n\xff.bin", 6000);
             f.tree.makeFolder("a/b/d\xfe");
             f.tree.writeFile("a/b/d\xfe/in", 6000);
             // Removing a folder as well makes the same rescan delete rows while such names are
             // among its neighbours.
             fs::remove_all(f.at("a/b/foo"));
         },
         [](const ScanFixture& f) {
             EXPECT_EQ(f.row("a/b/n\xff.bin")->name, "n\xff.bin");
             EXPECT_TRUE(f.row("a/b/d\xfe/in"));
         }},
    };
    for (const FolderChange& c : cases) {
        SCOPED_TRACE(c.name);
        ScanFixture f;
        buildTree(f);
        const StorageScanner scanner = walkedScanner(f, minimum);
        // Two folders are marked, but only "a/b" is rescanned, so the list of marks checked at the
        // end tells clearing one mark from clearing them all.
        f.index->markDirty(f.at("a/b"), false, Date(1));
        f.index->markDirty(f.at("a/side"), false, Date(1));

        c.change(f);
        scanner.rescanDirectory(f.at("a/b"), minimum);

        // Compares the whole index, not just "a/b", so a wrong total in "a" or the root fails here
        // too.
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
        // The rescanned folder's own time is what the disk says now.
        struct stat status {};
        ASSERT_EQ(::lstat(f.at("a/b").c_str(), &status), 0);
        // Only whole seconds are compared; the fraction of the timestamp is left out.
        EXPECT_EQ(f.row("a/b")->modified.wholeSeconds(), status.st_mtim.tv_sec);
        c.check(f);
        // Its own mark goes; others stay.
        const std::vector<DirtyMark> left = {{f.at("a/side"), false}};
        EXPECT_EQ(f.index->dirtyPaths(), left);
    }
}

// A rescan writes only the rows whose values changed: a file met again keeps its row, and
// one that changed keeps its id.
TEST(StorageRescan, OnlyRowsWhoseValuesChangedAreWrittenAgain) {
    ScanFixture f;
    buildTree(f);
    // Builds a scanner whose wall clock stands still at the given second. Each pass below uses
    // another time, so a row's scannedAt tells which pass wrote it last.
    const auto scannerAt = [&f](double seconds) {
        ScanClocks clocks;
        clocks.wall = [seconds] { return Date(seconds); };
        return f.scanner(platform::SystemCalls::real(), clocks);
    };
    scannerAt(1'000'000).scanSync(requestFor({f.root}, minimum));
    const auto rows = storedRows(f.db());
    const std::int64_t grownID = f.row("a/b/foo.txt")->id;

    // SQLite counts here the rows inserted, updated or deleted through this connection since it
    // was opened. Reading adds nothing, so two equal values mean that no row was written in
    // between, not even with the values it already had. This test marks no folder dirty, so there
    // is no mark to clear either.
    const auto changes = [&f] { return f.db().scalar("SELECT total_changes()").intValue(); };
    const auto before = changes();
    scannerAt(2'000'000).rescanDirectory(f.at("a/b"), minimum);
    EXPECT_EQ(changes(), before) << "an unchanged folder changes nothing, not even an id block";
    EXPECT_EQ(storedRows(f.db()), rows);
    EXPECT_EQ(f.row("a/b/keep.bin")->scannedAt, Date(1'000'000)) << "written again";

    f.tree.writeFile("a/b/foo.txt", 9000);
    scannerAt(3'000'000).rescanDirectory(f.at("a/b"), minimum);
    // The file grows from 5500 to 9000 bytes, so its own row changes, and the totals of the three
    // folders above it move by 3500. Every other stored row has to be equal to what the first walk
    // wrote.
    const std::set<std::string> changed = {f.at("a/b/foo.txt"), f.at("a/b"), f.at("a"), f.root};
    EXPECT_EQ(differing(rows, storedRows(f.db())), changed);
    EXPECT_EQ(f.row("a/b/foo.txt")->id, grownID);
    EXPECT_EQ(f.row("a/b/foo.txt")->scannedAt, Date(3'000'000));
    EXPECT_EQ(f.row("a/b/keep.bin")->scannedAt, Date(1'000'000)) << "written again";
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

TEST(StorageRescan, AncestorsMoveByExactlyTheFolderChangeAndNeverBelowZero) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = walkedScanner(f, minimum);
    // The rescanned folder and its ancestors up to the walked root, whose relative path is empty.
    // The saved rows are kept in the same order, so index i means the same folder in both lists.
    const std::vector<std::string> chain = {"a/b", "a", ""};
    std::vector<IndexedItem> before;
    for (const std::string& folder : chain) {
        before.push_back(*f.row(folder));
    }

    // At 3000 bytes the file is below the minimum and gets no row, so the totals are the only
    // place where it can show.
    f.tree.writeFile("a/b/grown", 3000);
    scanner.rescanDirectory(f.at("a/b"), minimum);
    // Taken from the disk, because the blocks given to 3000 bytes depend on the file system.
    const std::int64_t allocated = allocatedOf(f.at("a/b/grown"));
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const IndexedItem after = *f.row(chain[i]);
        SCOPED_TRACE(chain[i]);
        EXPECT_EQ(after.logicalSize, before[i].logicalSize + 3000);
        EXPECT_EQ(after.allocatedSize, before[i].allocatedSize + allocated);
        EXPECT_EQ(after.fileCount, before[i].fileCount + 1);
        // The size is optional, and a sum can be expected only where it was known before. The new
        // file shares no blocks, so all its allocated bytes count as private.
        if (before[i].privateSize) {
            EXPECT_EQ(after.privateSize, *before[i].privateSize + allocated);
        }
    }

    // Taking the file away again must bring back the starting figures exactly; a rounding or a
    // doubled correction would leave a remainder.
    fs::remove(f.at("a/b/grown"));
    scanner.rescanDirectory(f.at("a/b"), minimum);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const IndexedItem after = *f.row(chain[i]);
        EXPECT_EQ(after.logicalSize, before[i].logicalSize) << chain[i];
        EXPECT_EQ(after.allocatedSize, before[i].allocatedSize) << chain[i];
        EXPECT_EQ(after.privateSize, before[i].privateSize) << chain[i];
        EXPECT_EQ(after.fileCount, before[i].fileCount) << chain[i];
    }

    // A subfolder whose unshared bytes are unknown (as a walk leaves one on a volume that
    // shares blocks) makes the rescanned folder's unknown, and every folder above it.
    f.db().execute("UPDATE items SET private = NULL WHERE path = ?", {f.at("a/b/sub")});
    // Nothing changed on disk here, yet the unknown value in the row of "sub" has to travel up
    // through all three folders instead of being summed as zero.
    scanner.rescanDirectory(f.at("a/b"), minimum);
    for (const std::string& folder : chain) {
        EXPECT_FALSE(f.row(folder)->privateSize) << folder;
    }

    // Totals already too low (as after an interrupted correction) stop at zero.
    f.db().execute("UPDATE items SET logical = 10, allocated = 10, files = 0 WHERE path = ?",
                   {f.root});
    // The root's row now says 10 bytes and 0 files. Losing "keep.bin" takes off 5000 bytes and one
    // file, which would give -4990 and -1, so the result is held at zero. It also shows that
    // ancestors are corrected by the difference and not summed again from their children.
    fs::remove(f.at("a/b/keep.bin"));
    scanner.rescanDirectory(f.at("a/b"), minimum);
    const IndexedItem root = *f.row("");
    EXPECT_EQ(root.logicalSize, 0);
    EXPECT_EQ(root.allocatedSize, 0);
    EXPECT_EQ(root.fileCount, 0);
}

// With the folder itself replaced, a single-folder update would keep the rows of a moved-in
// subfolder whose inode is unchanged; the full walk sees the file added inside it.
TEST(StorageRescan, AReplacedFolderIsWalkedAfreshWithItsWholeSubtree) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = walkedScanner(f, minimum);

    // The old folder is moved aside, not deleted, so it still holds its inode number when the new
    // "a/b" is made and the two numbers must differ.
    fs::rename(f.at("a/b"), f.at("a/old"));
    f.tree.makeFolder("a/b");
    fs::rename(f.at("a/old/sub"), f.at("a/b/sub"));
    fs::remove_all(f.at("a/old"));
    // Adding a file changes the time of "deep" but not that of "sub", so nothing about "sub"
    // itself hints at the new file.
    f.tree.writeFile("a/b/sub/deep/added", 6000);
    scanner.rescanDirectory(f.at("a/b"), minimum);

    EXPECT_TRUE(f.row("a/b/sub/deep/added"));
    EXPECT_FALSE(f.row("a/b/keep.bin"));
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

TEST(StorageRescan, AFolderThatIsGoneLeavesTheIndexAndOnlyRowsOfFoldersAreRescanned) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = walkedScanner(f, minimum);

    fs::remove_all(f.at("a/b"));
    scanner.rescanDirectory(f.at("a/b"), minimum);
    EXPECT_FALSE(f.row("a/b"));
    EXPECT_FALSE(f.row("a/b/foo bar/y"));
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));

    // Three ways to have no folder row: "a/b" lost its row in the rescan above, "top.bin" is
    // indexed but is a file, and "nowhere" was never there.
    for (const std::string& path : {f.at("a/b"), f.at("top.bin"), f.at("nowhere")}) {
        try {
            scanner.rescanDirectory(path, minimum);
            ADD_FAILURE() << "rescanned " << path;
        } catch (const StorageError& error) {
            EXPECT_EQ(error, StorageError::notIndexed(path));
        }
    }
}

// Only a folder that is really gone loses its rows; a folder that is there but cannot be
// opened keeps them, and the caller hears why.
TEST(StorageRescan, OnlyAFolderThatIsGoneLosesItsRows) {
    struct Case {
        int error;
        bool gone;
    };
    // ENOENT means the name is missing, ENOTDIR that something on the path is no folder, and ELOOP
    // is what opening a symbolic link with O_NOFOLLOW gives. The others say nothing about the
    // folder being gone: EMFILE and ENOMEM are shortages of the process or the system.
    for (const Case c :
         {Case{ENOENT, true}, Case{ENOTDIR, true}, Case{ELOOP, true}, Case{EACCES, false},
          Case{EMFILE, false}, Case{ENOMEM, false}, Case{EIO, false}}) {
        SCOPED_TRACE(c.error);
        ScanFixture f;
        buildTree(f);
        const SwitchableRefusal refusal{"b"};
        const StorageScanner scanner = walkedScanner(f, minimum, refusal.calls());
        f.index->markDirty(f.at("a/b"), false, Date(1));
        // A change the index does not know yet. If a failed rescan wrote even part of what it
        // found, the comparison with the earlier rows would show it.
        f.tree.writeFile("a/b/new.bin", 4096);
        const std::vector<std::string> before = indexedRows(f.db());

        // Set only after the first walk, which had to read "b" normally. The folder stays on disk
        // throughout; just the error number decides what happens to its rows.
        refusal.error->store(c.error);
        if (c.gone) {
            scanner.rescanDirectory(f.at("a/b"), minimum);
            EXPECT_FALSE(f.row("a/b"));
            EXPECT_FALSE(f.row("a/b/keep.bin"));
        } else {
            try {
                scanner.rescanDirectory(f.at("a/b"), minimum);
                ADD_FAILURE() << "no error";
            } catch (const StorageError& error) {
                EXPECT_EQ(error, StorageError::cannotOpen(f.at("a/b"), c.error));
            }
            EXPECT_EQ(indexedRows(f.db()), before);
            // The mark stays, so the folder is still known to need a rescan after the failure.
            EXPECT_EQ(f.index->dirtyPaths().size(), 1U);
        }
    }
}

TEST(StorageRescan, AFolderWhoseListingFailsIsLeftAsItWas) {
    ScanFixture f;
    buildTree(f);
    // The call table is handed on to the scanner, so the flag is shared: flipping it here also
    // reaches the function the scanner holds.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    platform::SystemCalls calls = platform::SystemCalls::real();
    // The capture takes the real function before the assignment replaces it; calling through the
    // table instead would make the function call itself. Here the folder opens normally and only
    // reading its entries fails.
    calls.getdents64 = [failing, real = calls.getdents64](int fd, void* buffer, size_t size) {
        if (failing->load()) {
            errno = EIO;
            return ssize_t{-1};
        }
        return real(fd, buffer, size);
    };
    const StorageScanner scanner = walkedScanner(f, minimum, calls);
    f.tree.writeFile("a/b/new.bin", 4096);
    const std::vector<std::string> before = indexedRows(f.db());

    failing->store(true);
    EXPECT_THROW(scanner.rescanDirectory(f.at("a/b"), minimum), StorageError);
    EXPECT_EQ(indexedRows(f.db()), before);
}

// Denial is made through the system-call table, since the tests run as root.
TEST(StorageRescan, RetryWalksOnlyOuterUnreadableFoldersOnceTheyCanBeRead) {
    ScanFixture f;
    buildTree(f);
    f.tree.makeFolder("a/locked/inner");
    f.tree.writeFile("a/locked/inner/file", 6000);
    f.tree.writeFile("a/locked/direct", 6000);
    const SwitchableRefusal refusal{"locked"};
    // Switched on before the first walk, so that "locked" enters the index as a denied folder with
    // nothing below it.
    refusal.error->store(EACCES);
    const StorageScanner scanner = walkedScanner(f, minimum, refusal.calls());
    // A denied row inside it, as an older walk may have left.
    IndexedItem inner = *f.row("a/locked");
    // The copy keeps the denied flag of "locked" but needs its own id, parent, path and name to
    // stand as a separate row below it.
    inner.id = f.index->reserveIDs(1);
    inner.parentID = f.row("a/locked")->id;
    inner.path = f.at("a/locked/inner");
    inner.name = "inner";
    f.index->upsert(inner);
    ASSERT_TRUE(f.row("")->flags.contains(ItemFlags::incomplete));
    const std::vector<std::string> before = indexedRows(f.db());

    // Still refused, so the retry counts no folder and leaves the rows alone.
    EXPECT_EQ(scanner.retryUnreadable(minimum), 0);
    EXPECT_EQ(indexedRows(f.db()), before);

    refusal.error->store(0);
    // The folder can be read now, but a callback that answers true ends the retry before anything
    // is walked.
    EXPECT_EQ(scanner.retryUnreadable(minimum, [] { return true; }), 0);
    EXPECT_EQ(indexedRows(f.db()), before);

    // Two rows are denied but the count is 1: walking "locked" covers "inner" as well, so only the
    // outer one is taken. Once it is read, the incomplete flag also goes from the folders above.
    EXPECT_EQ(scanner.retryUnreadable(minimum), 1);
    EXPECT_TRUE(f.row("a/locked/inner/file"));
    EXPECT_EQ(f.index->count(ItemFlags::denied), 0);
    EXPECT_EQ(f.index->count(ItemFlags::incomplete), 0);
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

} // namespace
} // namespace orvane
