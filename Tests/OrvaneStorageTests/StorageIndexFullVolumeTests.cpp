// The index on a volume with no space left: reading goes on, and a scan that ran out of
// space leaves nothing staged once there is room again.

#include "ScanTestSupport.hpp"
#include "Support/TestVolume.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

using testing::requestFor;
using testing::TemporaryFolder;
using testing::TestVolume;

// Takes every free block of the volume holding `folder` but about `leave` bytes into one
// file there, reserved blocks included (the tests run as root).
void fill(const std::string& folder, std::int64_t leave) {
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct statvfs status {};
    ASSERT_EQ(::statvfs(folder.c_str(), &status), 0);
    std::int64_t size = static_cast<std::int64_t>(status.f_bfree * status.f_frsize) - leave;
    // Metadata takes some blocks too: shrink until it fits, then top up in small steps.
    while (size > 0 && ::fallocate(fd, 0, 0, size) != 0) {
        size -= 1 << 20;
    }
    const std::vector<char> block(4096, 'x');
    while (leave == 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    ::fsync(fd);
    ::close(fd);
}

std::int64_t stagedRows(StorageIndex& index) {
    return index.db()->scalar("SELECT COUNT(*) FROM staging").intValue().value_or(-1);
}

// A volume of its own for the index's data folder, and a tree of folders of twenty files
// each to scan into that index. Skipped unless the tests run as root, who may mount it.
class StorageIndexFullVolume : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting a test volume needs root";
        }
        std::string why;
        volume = TestVolume::make(TestVolume::Kind::ext4, why);
        ASSERT_TRUE(volume) << why;
        paths = AppPaths(volume->mountPoint() + "/data");
    }

    // Makes the tree of `folders` folders; `root` is where it lies.
    void makeTree(int folders) {
        for (int i = 0; i < folders; ++i) {
            const std::string folder = "folder-with-a-long-name-" + std::to_string(i);
            tree.makeFolder(folder);
            for (int k = 0; k < 20; ++k) {
                tree.writeFile(folder + "/file-with-a-long-name-" + std::to_string(k), 10);
            }
        }
        root = std::filesystem::canonical(tree.path()).string();
    }

    // Makes the tree of ten folders and scans it into the index, then lets `afterScan` work
    // on the index before it closes.
    void indexATree(const std::function<void(StorageIndex&)>& afterScan = {}) {
        makeTree(10);
        const auto index = std::make_shared<StorageIndex>(paths);
        StorageScanner(index, ScanBackend::bulk).scanSync(requestFor({root}));
        if (afterScan) {
            // Once the indexes the scan left building are there, as the file is changed.
            const std::lock_guard gate(index->scanGate());
            index->buildDeferredIndexes();
            afterScan(*index);
        }
    }

    std::unique_ptr<TestVolume> volume;
    TemporaryFolder tree;
    std::string root;
    AppPaths paths;
};

TEST_F(StorageIndexFullVolume, AnIndexOnAFullVolumeOpensAndReads) {
    indexATree();
    fill(volume->mountPoint(), 0);

    const auto index = std::make_shared<StorageIndex>(paths);
    const auto row = index->item(root);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->fileCount, 200);
    EXPECT_EQ(index->itemCount(), 211);
    // Writing fails with the database's error, and changes nothing.
    EXPECT_THROW(StorageScanner(index, ScanBackend::bulk).scanSync(requestFor({root})),
                 DatabaseError);
    EXPECT_EQ(index->itemCount(), 211);
}

// A file that a build before the index of plain files by size left, on a volume with no room
// to bring it up to date: it opens as it is and every reader reads it.
TEST_F(StorageIndexFullVolume, AnIndexOfAnEarlierBuildOnAFullVolumeOpensAndReads) {
    indexATree([](StorageIndex& index) {
        index.db()->executeScript("DROP INDEX items_kind_size; CREATE INDEX items_kind_size ON "
                                  "items(kind, allocated DESC); UPDATE schema_version SET "
                                  "version = 4 WHERE component = 'storage-index';");
    });
    fill(volume->mountPoint(), 0);

    const auto index = std::make_shared<StorageIndex>(paths);
    ASSERT_TRUE(index->item(root));
    EXPECT_EQ(index->itemCount(), 211);
    EXPECT_EQ(index->largestFiles(root, 0, 500).size(), 200U);
    EXPECT_EQ(index->search("file-with", std::vector{ItemKind::file}, 0, 500).size(), 200U);
    EXPECT_EQ(index->children(index->item(root)->id, ItemSort::allocated, -1, 0).size(), 10U);
}

TEST_F(StorageIndexFullVolume, AScanThatFillsTheVolumeLeavesNothingStagedOnceThereIsRoom) {
    makeTree(400);
    { StorageIndex created(paths); }
    fill(volume->mountPoint(), 256 * 1024);
    {
        const auto index = std::make_shared<StorageIndex>(paths);
        EXPECT_THROW(StorageScanner(index, ScanBackend::bulk).scanSync(requestFor({root})),
                     DatabaseError);
    }
    std::filesystem::remove(volume->mountPoint() + "/filler");

    StorageIndex reopened(paths);
    EXPECT_EQ(stagedRows(reopened), 0);
    EXPECT_EQ(reopened.itemCount(), 0);
    EXPECT_TRUE(reopened.roots().empty());
}

// Opens the index at `paths` and reads it in a child process; how the child ended: its exit
// status, or 128 plus the signal that killed it.
int readInAChild(const AppPaths& paths) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A fault ends the child as it would end the tool, not through the sanitizer's report.
        ::signal(SIGBUS, SIG_DFL);
        int status = 0;
        try {
            const StorageIndex index(paths.storageIndex());
            status = index.itemCount() == 211 ? 0 : 1;
        } catch (const DatabaseError&) {
            status = 2;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The volume's last few blocks: the index's shared-memory file is made while they are all
// that is left, so some of its pages get no block. Whatever the number left, opening and
// reading in a process of its own ends normally, never with SIGBUS.
TEST_F(StorageIndexFullVolume, AWalIndexMadeOnAFullVolumeIsAnErrorNeverASignal) {
    indexATree();
    fill(volume->mountPoint(), 0);
    const std::string filler = volume->mountPoint() + "/filler";
    {
        // Down to the last block: this volume's blocks are 1 KiB.
        const int fd = ::open(filler.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(1024, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::fsync(fd);
        ::close(fd);
    }
    // The first rounds with fewer blocks than the new file needs end in an error anyway.
    ASSERT_EQ(::truncate(filler.c_str(),
                         static_cast<off_t>(std::filesystem::file_size(filler)) - 4 * 1024),
              0);
    for (int freed = 5; freed <= 12; ++freed) {
        ASSERT_EQ(::truncate(filler.c_str(),
                             static_cast<off_t>(std::filesystem::file_size(filler)) - 1024),
                  0);
        ::sync();
        std::filesystem::remove(paths.storageIndex().string() + "-shm");
        EXPECT_EQ(readInAChild(paths), 0) << freed << " KiB free";
    }
}

} // namespace
} // namespace orvane
