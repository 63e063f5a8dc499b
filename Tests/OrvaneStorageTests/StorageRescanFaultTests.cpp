#include "RescanTestSupport.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using testing::freshWalkRows;
using testing::indexedRows;
using testing::ScanFixture;
using testing::walkedScanner;

constexpr std::int64_t minimum = 5000;

std::vector<std::string> markPaths(const StorageIndex& index) {
    std::vector<std::string> paths;
    for (const DirtyMark& mark : index.dirtyPaths()) {
        paths.push_back(mark.path);
    }
    return paths;
}

// A folder's mark stands for its new subfolders too: when their walk does not get written,
// the mark stays, so a later pass finds them; once written, it goes.
TEST(StorageRescanFaults, AFolderMarkGoesOnlyOnceItsNewSubfoldersAreWritten) {
    ScanFixture f;
    f.tree.makeFolder("folder");
    f.tree.writeFile("folder/file", 6000);
    const StorageScanner scanner = walkedScanner(f, minimum);
    f.tree.makeFolder("folder/new");
    f.tree.writeFile("folder/new/inner", 6000);
    f.index->markDirty(f.at("folder"), false, Date(1));

    f.db().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON items WHEN NEW.path = '" +
                   f.at("folder/new") + "' BEGIN SELECT RAISE(FAIL, 'refused'); END");
    EXPECT_THROW(scanner.rescanDirectory(f.at("folder"), minimum), DatabaseError);
    EXPECT_EQ(markPaths(*f.index), std::vector<std::string>{f.at("folder")});
    EXPECT_FALSE(f.row("folder/new"));

    f.db().execute("DROP TRIGGER refuse");
    scanner.rescanDirectory(f.at("folder"), minimum);
    EXPECT_TRUE(markPaths(*f.index).empty());
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

// A system-call table under which one name can be listed but not examined.
platform::SystemCalls unexaminable(const std::string& name) {
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.statx = [name](int dirFD, const char* child, int flags, unsigned int mask,
                         struct statx* out) {
        if (child == name) {
            errno = EACCES;
            return -1;
        }
        return ::statx(dirFD, child, flags, mask, out);
    };
    return calls;
}

// A listed entry that cannot be examined leaves its folder's totals a lower bound: the
// folder and every folder above it say so, after a walk as after a rescan.
TEST(StorageRescanFaults, AnEntryThatCannotBeExaminedMakesItsFolderIncomplete) {
    ScanFixture f;
    f.tree.makeFolder("top/folder");
    f.tree.writeFile("top/folder/kept", 6000);
    f.tree.writeFile("top/folder/hidden", 6000);
    f.scanner(unexaminable("hidden")).scanSync(testing::requestFor({f.root}, minimum));
    for (const char* folder : {"top/folder", "top", ""}) {
        EXPECT_TRUE(f.row(folder)->flags.contains(ItemFlags::incomplete)) << folder;
    }
    EXPECT_TRUE(f.row("top/folder/kept"));

    ScanFixture g;
    g.tree.makeFolder("top/folder");
    g.tree.writeFile("top/folder/kept", 6000);
    const StorageScanner scanner = walkedScanner(g, minimum, unexaminable("hidden"));
    EXPECT_FALSE(g.row("top")->flags.contains(ItemFlags::incomplete));
    g.tree.writeFile("top/folder/hidden", 6000);
    scanner.rescanDirectory(g.at("top/folder"), minimum);
    for (const char* folder : {"top/folder", "top", ""}) {
        EXPECT_TRUE(g.row(folder)->flags.contains(ItemFlags::incomplete)) << folder;
    }
}

} // namespace
} // namespace orvane
