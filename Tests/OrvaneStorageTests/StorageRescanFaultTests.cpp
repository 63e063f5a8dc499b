#include "RescanTestSupport.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::freshWalkRows;
using testing::indexedRows;
using testing::ScanFixture;
using testing::TemporaryFolder;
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
    // The root stays marked as well: what the new subfolder holds was never settled.
    EXPECT_EQ(markPaths(*f.index), (std::vector<std::string>{f.root, f.at("folder")}));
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

TEST(StorageRescanFaults, ANewSubfolderThatCannotBeOpenedGetsADeniedRowAndIncompleteFolders) {
    ScanFixture f;
    f.tree.makeFolder("top/folder");
    f.tree.writeFile("top/folder/kept", 6000);
    testing::SwitchableRefusal refusal{"secret"};
    refusal.error->store(EACCES);
    const StorageScanner scanner = walkedScanner(f, minimum, refusal.calls());
    f.tree.makeFolder("top/folder/secret/inner");
    f.tree.writeFile("top/folder/secret/inner/file", 6000);
    f.index->markDirty(f.at("top/folder"), false, Date(1));

    const ReconcileResult result = scanner.reconcile(minimum, 100);
    EXPECT_EQ(result.unreadable, 1);
    EXPECT_EQ(result.directoriesRescanned, 1);
    const auto secret = f.row("top/folder/secret");
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->flags.contains(ItemFlags::denied));
    for (const char* folder : {"top/folder", "top", ""}) {
        EXPECT_TRUE(f.row(folder)->flags.contains(ItemFlags::incomplete)) << folder;
    }
    // As a walk that met the same refusal would have written it.
    EXPECT_EQ(indexedRows(f.db()), [&] {
        TemporaryFolder data;
        auto fresh = std::make_shared<StorageIndex>(AppPaths(data.path()));
        StorageScanner(fresh, ScanBackend::bulk, refusal.calls())
            .scanSync(testing::requestFor({f.root}, minimum));
        return indexedRows(*fresh->db());
    }());

    // Readable again: the retry walks it and the flags above clear.
    refusal.error->store(0);
    EXPECT_EQ(scanner.retryUnreadable(minimum), 1);
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

// Makes `folder` and the chain of `names` below it with descriptors, since the path of the
// deepest is longer than any path call accepts.
void makeChain(const std::string& folder, const std::vector<std::string>& names) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    const int file = ::openat(fd, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(::ftruncate(file, 6000), 0);
    ::close(file);
    ::close(fd);
}

TEST(StorageRescanFaults, NewContentUnderAPathLongerThanThePathCallsAcceptIsIndexed) {
    ScanFixture f;
    const std::string name(200, 'd');
    const std::vector<std::string> chain(22, name); // about 4,400 bytes of path
    makeChain(f.root, chain);
    const StorageScanner scanner = walkedScanner(f, minimum);
    std::string deepest = f.root;
    for (const std::string& component : chain) {
        deepest += "/" + component;
    }
    ASSERT_GT(deepest.size(), 4096U);
    ASSERT_TRUE(f.index->item(deepest + "/file"));

    makeChain(f.root + "/" + name, {"new"}); // near the top: its path is short
    // And one at the bottom, whose path is long.
    {
        int fd = ::open(f.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& component : chain) {
            const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        ASSERT_EQ(::mkdirat(fd, "added", 0755), 0);
        const int file = ::openat(fd, "added/file", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_EQ(::ftruncate(file, 7000), 0);
        ::close(file);
        ::close(fd);
    }
    f.index->markDirty(f.root + "/" + name, false, Date(1));
    f.index->markDirty(deepest, false, Date(1));
    const ReconcileResult result = scanner.reconcile(minimum, 100);
    EXPECT_EQ(result.unreadable, 0);
    EXPECT_EQ(result.directoriesRescanned, 2);
    EXPECT_TRUE(f.index->dirtyPaths().empty());
    ASSERT_TRUE(f.index->item(deepest + "/added/file"));
    // Compared as a whole only: the lines are too long to print.
    EXPECT_TRUE(indexedRows(f.db()) == freshWalkRows(f, minimum));
}

} // namespace
} // namespace orvane
