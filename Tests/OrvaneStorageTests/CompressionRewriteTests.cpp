/*
 * Exercises the rewrite of a single file into compressed form on real loop volumes, checking both
 * the outcome returned and the state left on disk. A changed inode number marks a file that was
 * replaced by its copy, an unchanged one a file that was left alone, and hiddenCopies shows
 * whether a temporary copy stayed behind. Hooks called at named steps let the tests change, open
 * or abandon a file in the middle of a rewrite. Several tests change owners, set the immutable
 * flag or drop to another user, so they need root.
 */
#include "CompressionTestSupport.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "Platform/TransparentCompression.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvane {
namespace {

using namespace orvane::testing;
using namespace orvane::testing::compression;
namespace IPC = InPlaceCompression;

// Answers the open-file question with no for every path, so that a skip in these tests comes from
// some other rule.
const IPC::IsOpen nothingOpen = [](const std::string&) { return false; };

class CompressionRewrite : public OnBtrfsVolume {
protected:
    // Writes into the test's folder and returns the full path. An existing file of that name is
    // truncated and filled again, which the looping tests use to start each round with plain
    // content.
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = folder + "/" + name;
        writeBytes(path, bytes);
        return path;
    }
};

TEST_F(CompressionRewrite, CompressesAFileThatKeepsItsBytesAndItsLooks) {
    const std::string content = compressibleBytes(3'000'000);
    // Owner group, mode, extended attribute and times are all set to values a newly created copy
    // would not get by itself, so each one must be carried over on purpose.
    const std::string path = file("report.txt", content);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::lchown(path.c_str(), 0, 65534), 0);
    // The length 4 leaves out the terminating zero; the zero-filled buffer that reads the tag back
    // supplies it for the string comparison.
    ASSERT_EQ(::setxattr(path.c_str(), "user.tag", "blue", 4, 0), 0);
    // The first entry is the access time, the second the modification time. Only the second is
    // checked afterwards, down to its nanoseconds, so a copy that keeps whole seconds would fail.
    const struct timespec times[2] = {{1'600'000'000, 123}, {1'650'000'000, 456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const struct stat before = statusOf(path);

    const CompressionOutcome outcome = IPC::compress(path, nothingOpen);

    ASSERT_EQ(outcome.kind, CompressionOutcome::Kind::done) << outcome.text;
    // As root the file system's own extent items are read: the figures are measured.
    EXPECT_EQ(outcome.text, "");
    // Not an equality, because disk space is given out in whole blocks and a length of 3,000,000
    // is no multiple of 4096.
    EXPECT_GE(outcome.before, 3'000'000);
    EXPECT_LE(outcome.after, outcome.before / 5);
    const struct stat after = statusOf(path);
    // A new inode proves that the path now names the copy. Everything compared below was therefore
    // transferred, not merely left in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, 1'650'000'000);
    EXPECT_EQ(after.st_mtim.tv_nsec, 456'789);
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    EXPECT_EQ(after.st_gid, 65534U);
    char tag[8] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.tag", tag, sizeof tag), 4);
    EXPECT_STREQ(tag, "blue");
    EXPECT_TRUE(IPC::isCompressed(path));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, megabytes of them, on
    // a mismatch.
    EXPECT_TRUE(readBytes(path) == content);
    EXPECT_TRUE(hiddenCopies(folder).empty());

    // Both directions are checked for repetition: a second compression and a second expansion are
    // skips, not failures, and change nothing.
    EXPECT_EQ(IPC::compress(path, nothingOpen),
              CompressionOutcome::skipped("it is compressed already"));
    const CompressionOutcome expanded = IPC::decompress(path, nothingOpen);
    ASSERT_EQ(expanded.kind, CompressionOutcome::Kind::done) << expanded.text;
    EXPECT_FALSE(IPC::isCompressed(path));
    EXPECT_TRUE(readBytes(path) == content);
    EXPECT_EQ(statusOf(path).st_mtim.tv_nsec, 456'789);
    EXPECT_EQ(IPC::decompress(path, nothingOpen),
              CompressionOutcome::skipped("it is not compressed"));
}

// A skip because of poor shrinking must leave the same inode and no copy. The exact wording is
// left open, but it has to be one of the lasting reasons, the kind that a tree run keeps as a
// decline.
TEST_F(CompressionRewrite, LeavesFilesThatDoNotShrinkAsTheyAre) {
    const std::string noise = file("noise.bin", randomBytes(1'000'000));
    const struct stat before = statusOf(noise);
    const CompressionOutcome outcome = IPC::compress(noise, nothingOpen);
    EXPECT_EQ(outcome.kind, CompressionOutcome::Kind::skipped);
    EXPECT_TRUE(IPC::lastingReasons().contains(outcome.text)) << outcome.text;
    EXPECT_EQ(statusOf(noise).st_ino, before.st_ino);
    EXPECT_FALSE(IPC::isCompressed(noise));
    EXPECT_TRUE(hiddenCopies(folder).empty());
}

TEST_F(CompressionRewrite, SkipsFilesItMustNotRewriteBeforeWritingAnything) {
    const std::string linked = file("linked.txt", compressibleBytes(100'000));
    // A second name points at the same inode. Since a rewrite puts a new inode under one name, the
    // other name would go on showing the old file and the two would drift apart.
    ASSERT_EQ(::link(linked.c_str(), (folder + "/second-name").c_str()), 0);
    const std::string foreign = file("foreign.txt", compressibleBytes(100'000));
    ASSERT_EQ(::lchown(foreign.c_str(), 65534, 65534), 0);
    const std::string locked = file("locked.txt", compressibleBytes(100'000));
    {
        const int fd = ::open(locked.c_str(), O_RDONLY);
        // The immutable flag forbids changes, renaming and deletion even to root. Setting it needs
        // only a descriptor opened for reading.
        int flags = FS_IMMUTABLE_FL;
        ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        ::close(fd);
    }
    const std::string open = file("open.txt", compressibleBytes(100'000));
    // The link points at an ordinary file, yet the expected answer is that it is not one: the path
    // itself is judged and the link is not followed.
    ASSERT_EQ(::symlink(open.c_str(), (folder + "/link").c_str()), 0);
    const std::string clone = file("clone.txt", compressibleBytes(500'000));
    // A forced reflink makes both files refer to the same blocks. Rewriting one would leave the
    // old blocks in use by the other and add new ones.
    ASSERT_EQ(TestVolume::run({"cp", "--reflink=always", clone, folder + "/clone-2.txt"}), 0);

    // Only the missing path counts as a failure; the others are skips. Each file breaks a single
    // rule, so the expected text shows which check answered.
    const std::vector<std::pair<std::string, CompressionOutcome>> cases = {
        {folder + "/missing", CompressionOutcome::failed("it is no longer there")},
        {folder + "/link", CompressionOutcome::skipped("it is not an ordinary file")},
        {linked, CompressionOutcome::skipped("it has more than one name (hard link)")},
        {foreign, CompressionOutcome::skipped("it belongs to another user")},
        {locked, CompressionOutcome::skipped("it is locked")},
        {clone,
         CompressionOutcome::skipped("it shares its blocks with another copy (a reflink copy), "
                                     "so compressing would not free space")},
        {open, CompressionOutcome::skipped("it is open in an app")},
    };
    // No descriptor is held on the file; this predicate alone makes it count as open, and only
    // under its exact path.
    const IPC::IsOpen isOpen = [&](const std::string& path) { return path == open; };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(IPC::compress(path, isOpen), expected) << path;
    }
    {
        const int fd = ::open(locked.c_str(), O_RDONLY);
        // Writing an empty flag set lifts the immutable flag, without which the file could not be
        // deleted during cleanup.
        int flags = 0;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    }
    EXPECT_TRUE(hiddenCopies(folder).empty());
}

TEST_F(CompressionRewrite, LeavesAFileThatChangesDuringItsCopyAlone) {
    const std::string content = compressibleBytes(2'000'000);
    // Written to after the copy: once with new bytes, once with the same bytes again
    // (only its modification time tells), and once after the copy was checked.
    const std::vector<std::pair<IPC::RewriteStep, std::string>> changes = {
        {IPC::RewriteStep::copyWritten, "more"},
        {IPC::RewriteStep::copyWritten, ""},
        {IPC::RewriteStep::copyReady, ""},
    };
    // Each round refills the same path. In the first the file grows from 2,000,000 to 2,000,004
    // bytes; in the other two its size and bytes stay the same.
    for (const auto& [when, extra] : changes) {
        const std::string path = file("busy.txt", content);
        const IPC::RewriteHooks hooks{.reached = [&](IPC::RewriteStep step) {
            if (step == when) {
                const int fd = ::open(path.c_str(), O_WRONLY);
                // Writes back the bytes that are already there, which moves the modification time
                // and nothing else.
                ASSERT_EQ(::pwrite(fd, content.data(), 4096, 0), 4096);
                // With an empty extra this writes zero bytes and returns 0, so the same line
                // serves all three rounds.
                ASSERT_EQ(::pwrite(fd, extra.data(), extra.size(), 2'000'000),
                          static_cast<ssize_t>(extra.size()));
                ::close(fd);
            }
        }};
        EXPECT_EQ(IPC::rewrite(path, true, nothingOpen, hooks),
                  CompressionOutcome::skipped("it changed while it was being compressed"));
        // The late write must survive. A swap at this point would have put the older copy over it.
        EXPECT_TRUE(readBytes(path) == content + extra);
        EXPECT_FALSE(IPC::isCompressed(path));
        EXPECT_TRUE(hiddenCopies(folder).empty());
    }
}

// Covers the two guards against a file being opened during the rewrite: the lease taken before the
// swap, and the open-file question asked a second time.
TEST_F(CompressionRewrite, DoesNotSwapWhileAnotherDescriptorHoldsTheFile) {
    const std::string path = file("held.txt", compressibleBytes(2'000'000));
    // Opened after the open-file question was answered: only the lease can tell.
    int held = -1;
    const IPC::RewriteHooks hooks{.reached = [&](IPC::RewriteStep step) {
        if (step == IPC::RewriteStep::copyReady) {
            // Linux refuses a write lease while another descriptor is open on the file, even one
            // for reading only. The descriptor has to outlive the callback, so it is closed only
            // after the rewrite has returned.
            held = ::open(path.c_str(), O_RDONLY);
        }
    }};
    EXPECT_EQ(IPC::rewrite(path, true, nothingOpen, hooks),
              CompressionOutcome::skipped("it was opened in an app meanwhile"));
    ::close(held);
    EXPECT_FALSE(IPC::isCompressed(path));
    EXPECT_TRUE(hiddenCopies(folder).empty());

    // The counter answers no to the first question and yes to the second. The skip with the word
    // "meanwhile" thus proves that compress asks again after its initial check.
    EXPECT_EQ(IPC::compress(path, [n = 0](const std::string&) mutable { return ++n == 2; }),
              CompressionOutcome::skipped("it was opened in an app meanwhile"));
}

// Ends a child process at each step in turn and inspects the volume from the parent. It shows what
// a killed process leaves, not what a power cut does.
TEST_F(CompressionRewrite, ACrashAtAnyStepLeavesTheOriginalWhole) {
    const std::string content = compressibleBytes(1'500'000);
    for (const IPC::RewriteStep step :
         {IPC::RewriteStep::copyCreated, IPC::RewriteStep::copyWritten,
          IPC::RewriteStep::copyChecked, IPC::RewriteStep::copyReady, IPC::RewriteStep::leased,
          IPC::RewriteStep::swapped}) {
        const std::string path = file("precious.txt", content);
        const struct stat before = statusOf(path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const IPC::RewriteHooks hooks{.reached = [step](IPC::RewriteStep reached) {
                // _exit runs no destructors and no exit handlers, so nothing in the child tidies
                // up after itself, just as in a crash.
                if (reached == step) {
                    ::_exit(0);
                }
            }};
            // Getting past this call means the step was never reached. The exit status 1 then
            // fails the parent's check, and the child never returns into the test runner.
            IPC::rewrite(path, true, nothingOpen, hooks);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << static_cast<int>(step);
        // The inode is not compared, because after the swap the path may rightly name the copy.
        // Content, size and modification time must match in either case.
        const struct stat after = statusOf(path);
        EXPECT_TRUE(readBytes(path) == content) << static_cast<int>(step);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // A leftover copy is allowed after a crash. It is removed here so that the next round
        // starts without one.
        for (const std::string& copy : hiddenCopies(folder)) {
            std::filesystem::remove(copy);
        }
    }
}

TEST_F(CompressionRewrite, EstimatesTheSavingWhereTheDisksFiguresAreOutOfReach) {
    // Only an administrator may read the file system's extent items; an ordinary user
    // gets the sampled estimate and a note that says so.
    if (!TemporaryFolder::everyonePassesThrough(std::filesystem::temp_directory_path())) {
        GTEST_SKIP() << "the test volume lies in a temporary folder other users cannot enter";
    }
    const std::string path = file("mine.txt", compressibleBytes(2'000'000));
    const std::string volumeFolder = std::filesystem::path(volume->mountPoint()).parent_path();
    ASSERT_EQ(::chmod(volumeFolder.c_str(), 0711), 0); // the fixture's own folder is private
    // The user has to own the folder as well as the file, because putting a copy in a file's place
    // needs write access to its directory.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user ID is given up, the process may no longer change its
        // group.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        const CompressionOutcome outcome = IPC::compress(path, nothingOpen);
        // Assertions made in the child would not reach the parent, so the verdict travels as an
        // exit status: 0 for the expected estimate, 1 for any other outcome, 2 when the privileges
        // could not be dropped.
        const bool estimated = outcome.kind == CompressionOutcome::Kind::done &&
                               outcome.text == "the space it frees is estimated from a sample" &&
                               outcome.after < outcome.before / 5;
        ::_exit(estimated ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(IPC::isCompressed(path));
    EXPECT_EQ(statusOf(path).st_uid, 65534U);
}

TEST(CompressionRewriteElsewhere, SkipsWithTheFileSystemsNameAndLeavesNothingBehind) {
    const std::vector<std::pair<TestVolume::Kind, std::string>> volumes = {
        {TestVolume::Kind::ext4, "ext4"}, {TestVolume::Kind::xfs, "xfs"}};
    for (const auto& [kind, name] : volumes) {
        std::string why;
        const auto volume = compressionVolume(kind, why);
        // Skipping returns from the whole test, so a missing ext4 volume also leaves xfs untried.
        if (!volume) {
            GTEST_SKIP() << why;
        }
        const std::string path = *volume / "notes.txt";
        writeBytes(path, compressibleBytes(200'000));
        const ino_t inode = statusOf(path).st_ino;
        EXPECT_EQ(
            IPC::compress(path, nothingOpen),
            CompressionOutcome::skipped("its disk (" + name + ") does not support compression"));
        EXPECT_EQ(statusOf(path).st_ino, inode);
        EXPECT_TRUE(hiddenCopies(volume->mountPoint()).empty());
        // The whole item is refused up front with the same words.
        EXPECT_EQ(IPC::volumeRefusal(IPC::fsType(path)),
                  "Its disk (" + name + ") does not support compression.");
    }
}

// The answer depends on the type name alone, so no volume is needed. An empty optional means that
// compression may go ahead.
TEST(CompressionRewriteHelpers, OnlyACompressingVolumeIsNotRefused) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"btrfs", std::nullopt},
        {"ext4", "Its disk (ext4) does not support compression."},
        {"xfs", "Its disk (xfs) does not support compression."},
        {"", "Its disk () does not support compression."},
    };
    for (const auto& [type, refusal] : cases) {
        EXPECT_EQ(IPC::volumeRefusal(type), refusal) << type;
    }
}

TEST(CompressionRewriteHelpers, ComparesContentsAndFreeSpace) {
    TemporaryFolder folder;
    writeBytes(folder / "a", compressibleBytes(3'000'000));
    writeBytes(folder / "b", compressibleBytes(3'000'000));
    std::string changed = compressibleBytes(3'000'000);
    // Flips one bit far into the file. Size and beginning still match, so only a comparison that
    // reads on to byte 2,500,000 notices it.
    changed[2'500'000] ^= 1;
    writeBytes(folder / "c", changed);
    // One byte shorter and otherwise a prefix of the first file, so a comparison that stops at the
    // shorter end would wrongly call them equal.
    writeBytes(folder / "d", compressibleBytes(2'999'999));
    EXPECT_TRUE(IPC::sameContent(folder / "a", folder / "b"));
    EXPECT_FALSE(IPC::sameContent(folder / "a", folder / "c"));
    EXPECT_FALSE(IPC::sameContent(folder / "a", folder / "d"));
    // A file that cannot be read never counts as equal.
    EXPECT_FALSE(IPC::sameContent(folder / "a", folder / "missing"));
    // 512 MiB beyond the file, measured on the folder's volume; nothing to go by is a yes.
    EXPECT_FALSE(IPC::hasRoomForCopy(folder.string(), std::int64_t{1} << 60));
    // The size, 2 to the power of 60 bytes, is the one just refused for the real folder, so the
    // yes comes from the missing path.
    EXPECT_TRUE(IPC::hasRoomForCopy(folder / "missing", std::int64_t{1} << 60));
}

} // namespace
} // namespace orvane
