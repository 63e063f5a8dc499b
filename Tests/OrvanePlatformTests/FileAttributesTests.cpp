/*
 * Tests examining names relative to a folder descriptor, together with inode flags, file system
 * types, directory records, error texts and descriptor ownership. Most tests use real files in a
 * temporary folder and compare the results with what the system itself reports. Where a case is
 * hard to provoke, one member of SystemCalls is replaced by a lambda and the others stay real. The
 * inode flag tests call examineAt first, because readInodeFlags checks the object it finds against
 * those attributes.
 */
#include "Platform/DirectoryBatch.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileAttributes.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileSystemType.hpp"
#include "Platform/InodeFlags.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace orvane::platform {
namespace {

// A temporary folder with a descriptor open on it, for the descriptor-relative calls.
class Folder {
public:
    Folder() : fd_(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    int fd() const { return fd_.get(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }
    void write(const std::string& name) const {
        const FileDescriptor file(
            ::open((*this / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        EXPECT_EQ(::write(file.get(), "hello", 5), 5);
    }

private:
    // Must stay declared before fd_: members are built in this order, so the folder exists when
    // the constructor opens it, and the descriptor is closed before the folder's destructor runs.
    orvane::testing::TemporaryFolder folder_;
    FileDescriptor fd_;
};

TEST(FileAttributes, DeviceEncodingMatchesStat) {
    const Folder folder;
    folder.write("file");
    FileAttributes attributes;
    ASSERT_EQ(examineAt(SystemCalls::real(), folder.fd(), "file", attributes), 0);
    struct stat status {};
    ASSERT_EQ(::lstat((folder / "file").c_str(), &status), 0);
    // examineAt, attributesFromStat and lstat must agree on one device number, or values obtained
    // in different ways could not be compared.
    EXPECT_EQ(attributes.device, static_cast<std::int64_t>(status.st_dev));
    EXPECT_EQ(attributesFromStat(status).device, attributes.device);
    EXPECT_EQ(attributes.inode, status.st_ino);
    EXPECT_EQ(attributes.type, FileType::regular);
    EXPECT_EQ(attributes.size, 5);
    // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks mean
    // 4096 bytes allocated.
    EXPECT_EQ(attributes.allocated, status.st_blocks * 512);
    // A failure comes back as the errno value itself, not as -1.
    EXPECT_EQ(examineAt(SystemCalls::real(), folder.fd(), "missing", attributes), ENOENT);
}

TEST(FileAttributes, RecognisesMountRoots) {
    const FileDescriptor root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileAttributes proc;
    ASSERT_EQ(examineAt(SystemCalls::real(), root.get(), "proc", proc), 0);
    // /proc is a file system mounted on its folder, while /usr is expected to be a plain folder of
    // the root file system.
    EXPECT_TRUE(proc.mountRoot);
    FileAttributes usr;
    ASSERT_EQ(examineAt(SystemCalls::real(), root.get(), "usr", usr), 0);
    EXPECT_FALSE(usr.mountRoot);
}

TEST(FileAttributes, MapsInodeFlags) {
    EXPECT_EQ(fileFlagsFromInodeFlags(FS_COMPR_FL), FileFlag::compressed);
    EXPECT_EQ(fileFlagsFromInodeFlags(FS_IMMUTABLE_FL | FS_APPEND_FL),
              FileFlag::immutable | FileFlag::appendOnly);
    // FS_NOATIME_FL has no counterpart in the result, so it is dropped without disturbing the flag
    // beside it.
    EXPECT_EQ(fileFlagsFromInodeFlags(FS_NODUMP_FL | FS_NOATIME_FL), FileFlag::noDump);
}

TEST(InodeFlags, ReadsTheFlagsOfARealFile) {
    const Folder folder;
    folder.write("file");
    {
        const FileDescriptor file(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
        int flags = 0;
        if (::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) {
            GTEST_SKIP() << "the temporary folder keeps no inode flags";
        }
        // FS_IOC_SETFLAGS replaces the whole set, so the new flag is added to those just read;
        // passing it alone would ask to clear the others.
        flags |= FS_NODUMP_FL;
        ASSERT_EQ(::ioctl(file.get(), FS_IOC_SETFLAGS, &flags), 0);
    }
    FileAttributes attributes;
    ASSERT_EQ(examineAt(SystemCalls::real(), folder.fd(), "file", attributes), 0);
    const InodeFlagsResult result =
        readInodeFlags(SystemCalls::real(), folder.fd(), "file", attributes);
    EXPECT_EQ(result.error, 0);
    // Masked before comparing, because the file system may have set other flags on the new file.
    EXPECT_EQ(result.flags & FileFlag::noDump, FileFlag::noDump);
}

TEST(InodeFlags, NeverAsksAnObjectOtherThanTheExaminedFile) {
    const Folder folder;
    folder.write("file");
    int asked = 0;
    SystemCalls calls = SystemCalls::real();
    // Answers success and counts its calls, so a flag request sent to the wrong object would show
    // in `asked`.
    calls.getInodeFlags = [&](int, int*) {
        ++asked;
        return 0;
    };
    FileAttributes replaced;
    ASSERT_EQ(examineAt(calls, folder.fd(), "file", replaced), 0);
    replaced.inode += 1;
    const InodeFlagsResult result = readInodeFlags(calls, folder.fd(), "file", replaced);
    EXPECT_EQ(result.error, ESTALE);
    EXPECT_FALSE(result.unsupported);
    // The mismatch has to be found before the flags are requested, not afterwards.
    EXPECT_EQ(asked, 0);

    // ENOTTY is the usual answer where an object does not know the ioctl. It must come back both
    // as `unsupported` and as the plain error.
    calls.getInodeFlags = [](int, int*) {
        errno = ENOTTY;
        return -1;
    };
    FileAttributes same;
    ASSERT_EQ(examineAt(calls, folder.fd(), "file", same), 0);
    const InodeFlagsResult refused = readInodeFlags(calls, folder.fd(), "file", same);
    EXPECT_TRUE(refused.unsupported);
    EXPECT_EQ(refused.error, ENOTTY);
}

TEST(FileSystemType, OnlyKnownTypesRuleOutSharedBlocks) {
    EXPECT_FALSE(mayShareBlocks(EXT4_SUPER_MAGIC));
    EXPECT_FALSE(mayShareBlocks(TMPFS_MAGIC));
    EXPECT_TRUE(mayShareBlocks(BTRFS_SUPER_MAGIC));
    EXPECT_TRUE(mayShareBlocks(0x58465342)); // XFS
    // An unknown type counts as one that may share blocks, so a new file system is never wrongly
    // ruled out.
    EXPECT_TRUE(mayShareBlocks(0x12345678));
    const Folder folder;
    EXPECT_TRUE(fileSystemType(SystemCalls::real(), folder.fd()).has_value());
}

// Writes one linux_dirent64 record into `out`.
void appendRecord(std::vector<unsigned char>& out, std::uint64_t inode, std::uint16_t length,
                  unsigned char type, const std::string& name) {
    // The record holds the inode at byte 0, its length at 16, its type at 18 and the name from 19.
    // Bytes 8 to 15, the directory offset, stay zero. `length` must be greater than 19 to leave
    // room for a name.
    const std::size_t start = out.size();
    // The zero fill also ends the name: "abc" in a record of 24 bytes takes bytes 19 to 21 and
    // leaves two zeros.
    out.resize(start + length, 0);
    std::memcpy(out.data() + start, &inode, 8);
    std::memcpy(out.data() + start + 16, &length, 2);
    out[start + 18] = type;
    std::memcpy(out.data() + start + 19, name.data(),
                std::min<std::size_t>(name.size(), length - 19));
}

TEST(DirectoryBatch, StopsAtAMalformedRecord) {
    std::vector<unsigned char> bytes;
    appendRecord(bytes, 7, 24, DT_REG, "abc");
    appendRecord(bytes, 8, 32, DT_DIR, "folder");
    // The two good records take 24 + 32 = 56 bytes, so the third starts at 56 and its length field
    // is at 72.
    const std::size_t good = bytes.size();
    appendRecord(bytes, 9, 24, DT_REG, "x");
    const std::uint16_t broken = 4; // shorter than a record header
    std::memcpy(bytes.data() + good + 16, &broken, 2);

    SystemCalls calls = SystemCalls::real();
    // Ignores the descriptor, which is why fill can be given -1 below, and hands over all 80 bytes
    // in one call.
    calls.getdents64 = [&](int, void* buffer, size_t size) -> ssize_t {
        EXPECT_GE(size, bytes.size());
        std::memcpy(buffer, bytes.data(), bytes.size());
        return static_cast<ssize_t>(bytes.size());
    };
    DirectoryBatch batch(4096);
    EXPECT_EQ(batch.fill(calls, -1), static_cast<long>(bytes.size()));
    std::vector<std::string> names;
    batch.forEach([&](const DirectoryRecord& record) { names.emplace_back(record.name); });
    // The broken length ends the walk, but the records before it are still passed on.
    EXPECT_EQ(names, (std::vector<std::string>{"abc", "folder"}));
}

TEST(ErrorMessage, SystemTexts) {
    EXPECT_EQ(errorMessage(EACCES), "Permission denied");
    EXPECT_EQ(errorMessage(ENOENT), "No such file or directory");
}

TEST(FileDescriptor, ClosesWhatItOwns) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    {
        const FileDescriptor read(fds[0]);
        FileDescriptor write(fds[1]);
        FileDescriptor moved(std::move(write));
        EXPECT_FALSE(write);
        EXPECT_TRUE(moved);
    }
    // F_GETFD fails on a closed descriptor. The moved-from `write` owns nothing, so `moved` alone
    // closes fds[1].
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
}

} // namespace
} // namespace orvane::platform
