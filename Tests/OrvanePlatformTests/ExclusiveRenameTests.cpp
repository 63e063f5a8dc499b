/*
 * Tests moving an entry to a name only if that name is free, on file systems that lack the rename
 * flag for it. The system calls come from an EntryCalls table: each test copies the real one and
 * swaps single calls for failing ones, while the others work on a real temporary folder. Both the
 * result with its errno and the folder's contents are checked, because a failed move must leave
 * source and target as they were.
 */
#include "Platform/ExclusiveRename.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace orvane::platform {
namespace {

using orvane::testing::TemporaryFolder;

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The calls of a file system that refuses rename flags (as FUSE exFAT and FAT do), and,
// when `linksRefused`, keeps no second names either.
std::shared_ptr<EntryCalls> withoutRenameFlags(bool linksRefused) {
    auto calls = std::make_shared<EntryCalls>(EntryCalls::real());
    calls->renameExclusive = [](int, const char*, int, const char*) {
        errno = EINVAL;
        return -1;
    };
    if (linksRefused) {
        calls->linkat = [](int, const char*, int, const char*) {
            errno = EPERM;
            return -1;
        };
    }
    return calls;
}

TEST(ExclusiveRename, WithoutRenameFlagsAnEntryMovesToAFreeNameAndNeverReplacesATakenOne) {
    for (const bool linksRefused : {false, true}) {
        // Linux allows no hard links to folders, so a folder cannot be moved by way of a second
        // name even in the round where links work.
        for (const bool isFolder : {false, true}) {
            const auto calls = withoutRenameFlags(linksRefused);
            TemporaryFolder folder;
            const FileDescriptor fd(::open(folder.string().c_str(), O_RDONLY | O_DIRECTORY));
            if (isFolder) {
                folder.makeFolder("item/inner");
            } else {
                folder.writeFile("item", 10);
            }
            folder.writeFile("taken", 3);
            folder.makeFolder("takenFolder");
            // An unchanged inode number shows that the entry itself was moved and not copied.
            const ino_t inode = inodeOf(folder / "item");
            const std::string label =
                std::string(isFolder ? "folder" : "file") + (linksRefused ? ", links refused" : "");

            for (const char* taken : {"taken", "takenFolder"}) {
                // Cleared so that an EEXIST left from the previous round cannot satisfy the check.
                errno = 0;
                EXPECT_EQ(exclusiveRename(*calls, fd.get(), "item", fd.get(), taken), -1)
                    << label << " onto " << taken;
                EXPECT_EQ(errno, EEXIST) << label << " onto " << taken;
            }
            EXPECT_EQ(std::filesystem::file_size(folder / "taken"), 3U) << label;
            EXPECT_TRUE(std::filesystem::is_empty(folder / "takenFolder")) << label;
            EXPECT_EQ(inodeOf(folder / "item"), inode) << label;

            ASSERT_EQ(exclusiveRename(*calls, fd.get(), "item", fd.get(), "moved"), 0) << label;
            EXPECT_FALSE(std::filesystem::exists(folder / "item")) << label;
            EXPECT_EQ(inodeOf(folder / "moved"), inode) << label;
            // For a file, "moved/inner" leads through something that is no folder; exists then
            // gives false, which matches isFolder.
            EXPECT_EQ(std::filesystem::exists(folder / "moved/inner"), isFolder) << label;
        }
    }
}

// A placeholder whose rename then fails is taken away again; the entry stays where it was.
TEST(ExclusiveRename, APlaceholderIsRemovedWhenTheRenameOverItFails) {
    for (const bool isFolder : {false, true}) {
        // Links are refused as well, which leaves the placeholder as the way to claim the name.
        auto calls = withoutRenameFlags(true);
        calls->renameat = [](int, const char*, int, const char*) {
            errno = EACCES;
            return -1;
        };
        TemporaryFolder folder;
        const FileDescriptor fd(::open(folder.string().c_str(), O_RDONLY | O_DIRECTORY));
        if (isFolder) {
            folder.makeFolder("item");
        } else {
            folder.writeFile("item", 10);
        }
        errno = 0;
        EXPECT_EQ(exclusiveRename(*calls, fd.get(), "item", fd.get(), "moved"), -1);
        EXPECT_EQ(errno, EACCES);
        // symlink_status does not follow links, so even a dangling link left at the name would be
        // noticed.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "moved")));
        EXPECT_TRUE(std::filesystem::exists(folder / "item"));
    }
}

// Errors other than a refusal of the flags are the caller's to see, unchanged.
TEST(ExclusiveRename, OtherFailuresOfTheRenameAreNotRetried) {
    auto calls = std::make_shared<EntryCalls>(EntryCalls::real());
    int linked = 0;
    calls->renameExclusive = [](int, const char*, int, const char*) {
        errno = EXDEV;
        return -1;
    };
    // Counts its calls: with EXDEV the fallback must not begin, so the count has to stay 0.
    calls->linkat = [&linked](int, const char*, int, const char*) {
        ++linked;
        return -1;
    };
    TemporaryFolder folder;
    folder.writeFile("item", 1);
    const FileDescriptor fd(::open(folder.string().c_str(), O_RDONLY | O_DIRECTORY));
    EXPECT_EQ(exclusiveRename(*calls, fd.get(), "item", fd.get(), "moved"), -1);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(linked, 0);
}

} // namespace
} // namespace orvane::platform
