/*
 * Checks SafeFS, which opens folders one component at a time without following links and also
 * reports identities, free space and the descriptor limit. Most tests work on a temporary folder
 * with the real system calls. Where a failure or a number has to be exact, single entries of
 * platform::SystemCalls are replaced before the SafeFS is made. failureOf turns a thrown Failure
 * into a value, and statusOf with expectSameObject shows that a descriptor stands for the expected
 * folder.
 */
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Support/OpenDescriptors.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;

using testing::openDescriptorCount;

// Asks the open descriptor itself, so the answer does not depend on what its path leads to by now.
struct stat statusOf(int fd) {
    struct stat status {};
    EXPECT_EQ(::fstat(fd, &status), 0);
    return status;
}

// Uses lstat, so for a link it describes the link and not the target.
struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Both numbers are needed: an inode number is unique only within its device.
void expectSameObject(const struct stat& a, const struct stat& b) {
    EXPECT_EQ(a.st_dev, b.st_dev);
    EXPECT_EQ(a.st_ino, b.st_ino);
}

// When the action throws nothing, the test is marked as failed and an empty Failure is returned,
// so the caller's comparisons still run. Exceptions of another type pass through.
SafeFS::Failure failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SafeFS::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return SafeFS::Failure("", 0, "");
}

TEST(SafeFS, OpensTheRootAndNormalisedPaths) {
    const SafeFS fs;
    const platform::FileDescriptor root = fs.openDirectory("/");
    expectSameObject(statusOf(root.get()), statusOf(std::string("/")));

    const TemporaryFolder folder;
    folder.makeFolder("Users/shared");
    // The folder's path is already absolute, so this one starts with "//" and also holds "/./" and
    // a trailing slash. All three are normalised away before opening.
    const platform::FileDescriptor shared =
        fs.openDirectory("/" + folder.string() + "/Users/./shared/");
    expectSameObject(statusOf(shared.get()), statusOf(folder / "Users/shared"));
}

// The refusal has to come from the text of the path alone.
TEST(SafeFS, RefusesPathsWithoutNormalFormBeforeOpeningAnything) {
    int opens = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    // The root is opened with `open` and the components below it with `openat`, so a count of zero
    // here means that the walk did not begin.
    calls.open = [&](const char* path, int flags) {
        ++opens;
        return ::open(path, flags);
    };
    const SafeFS fs(calls);
    for (const std::string path : {"/tmp/../etc", "relative/dir", ""}) {
        const SafeFS::Failure failure = failureOf([&] { fs.openDirectory(path); });
        EXPECT_EQ(failure.code(), EINVAL);
        // The path is reported as it was given, even when it is empty.
        EXPECT_EQ(failure.path(), path);
        EXPECT_EQ(failure.whatFailed(), "not an absolute normalised path");
        EXPECT_EQ(std::string(failure.what()),
                  "not an absolute normalised path (" + path + "): Invalid argument");
    }
    EXPECT_EQ(opens, 0);
}

TEST(SafeFS, NeverFollowsALinkAndLeavesNoDescriptorOpen) {
    const TemporaryFolder folder;
    folder.makeFolder("real/inner");
    folder.writeFile("real/file", 10);
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    const SafeFS fs;
    // Taken after the setup, so that later differences come from SafeFS alone.
    const std::size_t before = openDescriptorCount();

    // The link stands in the middle of the path: a single ordinary open of the whole path would
    // follow it and reach real/inner.
    const std::string throughLink = folder / "link/inner";
    const SafeFS::Failure link = failureOf([&] { fs.openDirectory(throughLink); });
    // Linux answers a link opened as a directory without following with ENOTDIR.
    EXPECT_EQ(link.code(), ENOTDIR);
    // The failure carries the whole requested path, and the component that stopped the walk is
    // named only in the text.
    EXPECT_EQ(link.path(), throughLink);
    EXPECT_EQ(link.whatFailed(), "cannot open component 'link' without following links");

    // The last component is held to the same rule as those before it.
    const SafeFS::Failure finalLink = failureOf([&] { fs.openDirectory(folder / "link"); });
    EXPECT_EQ(finalLink.code(), ENOTDIR);
    EXPECT_EQ(finalLink.whatFailed(), "cannot open component 'link' without following links");

    const SafeFS::Failure file = failureOf([&] { fs.openDirectory(folder / "real/file"); });
    EXPECT_EQ(file.code(), ENOTDIR);
    EXPECT_EQ(file.whatFailed(), "cannot open component 'file' without following links");

    // The walk stops at the first component that fails, so "none" is named and "x" is not reached.
    const SafeFS::Failure missing = failureOf([&] { fs.openDirectory(folder / "real/none/x"); });
    EXPECT_EQ(missing.code(), ENOENT);
    EXPECT_EQ(missing.whatFailed(), "cannot open component 'none' without following links");

    // Four walks have failed part of the way down, and each must have closed the folders it had
    // opened up to there.
    EXPECT_EQ(openDescriptorCount(), before);
    {
        // Success leaves one descriptor, the returned one. It is closed when the inner scope ends,
        // which the last count confirms.
        const platform::FileDescriptor inner = fs.openDirectory(folder / "real/inner");
        EXPECT_EQ(openDescriptorCount(), before + 1);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(SafeFS, DescribesARefusedComponentWithTheSystemMessage) {
    platform::SystemCalls calls = platform::SystemCalls::real();
    // Refuses just the one name and passes the others to the real call, so the walk gets as far as
    // "Private". errno is set before returning -1, as the system would do it.
    calls.openat = [](int dirFD, const char* name, int flags) {
        if (std::string_view(name) == "Private") {
            errno = EACCES;
            return -1;
        }
        return ::openat(dirFD, name, flags);
    };
    const TemporaryFolder folder;
    folder.makeFolder("x/Private");
    const SafeFS fs(calls);
    const std::string path = folder / "x/Private";
    const SafeFS::Failure failure = failureOf([&] { fs.openDirectory(path); });
    EXPECT_EQ(failure, SafeFS::Failure(path, EACCES,
                                       "cannot open component 'Private' without following links"));
    EXPECT_EQ(std::string(failure.what()),
              "cannot open component 'Private' without following links (" + path +
                  "): " + platform::errorMessage(EACCES));
}

TEST(SafeFS, AnUnprivilegedUserIsRefusedAnUnreadableFolder) {
    // Permissions mean nothing to root, so the attempt runs in a child that drops to nobody.
    const auto folder = TemporaryFolder::everyoneReaches();
    folder.makeFolder("x/Private/inner");
    // The folder and x must let everyone through. Otherwise the walk would fail at an earlier
    // component and the text would name that one.
    ASSERT_EQ(::chmod(folder.string().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "x").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "x/Private").c_str(), 0700), 0);
    const std::string path = folder / "x/Private";
    // The identity is dropped in a child process so that the test process keeps its own for the
    // tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // groups. Status 2 says the ids could not be changed, 3 that the failure was a different
        // one, 4 that there was none.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        try {
            SafeFS().openDirectory(path);
        } catch (const SafeFS::Failure& failure) {
            // Collected into a bool because a failed expectation in the child would not reach the
            // parent; only the exit status does. Leaving through _exit also skips the destructors
            // and exit handlers, which belong to the parent.
            const bool expected =
                failure.code() == EACCES && failure.path() == path &&
                failure.whatFailed() == "cannot open component 'Private' without following links" &&
                std::string(failure.what()) ==
                    "cannot open component 'Private' without following links (" + path +
                        "): Permission denied";
            ::_exit(expected ? 0 : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit, so this is asserted before it is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SafeFS, FailsWhenTheRootCannotBeOpened) {
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.open = [](const char*, int) {
        errno = EMFILE;
        return -1;
    };
    const SafeFS::Failure failure = failureOf([&] { SafeFS(calls).openDirectory("/usr/lib"); });
    // Names "/" and not /usr/lib, because the walk failed before its first component.
    EXPECT_EQ(failure, SafeFS::Failure("/", EMFILE, "open"));
}

TEST(SafeFS, OpensParents) {
    const SafeFS fs;
    // The last component is only split off: neither "/a" here nor "c" below has to exist.
    const SafeFS::Parent top = fs.openParent("/a");
    EXPECT_EQ(top.name, "a");
    expectSameObject(statusOf(top.fd.get()), statusOf(std::string("/")));

    const TemporaryFolder folder;
    folder.makeFolder("a/b");
    const SafeFS::Parent deep = fs.openParent(folder / "a/b/c");
    EXPECT_EQ(deep.name, "c");
    expectSameObject(statusOf(deep.fd.get()), statusOf(folder / "a/b"));

    // The root has no parent, and paths without a normal form are reported in the same words, so
    // the caller has one failure to handle.
    for (const std::string path : {"/", "//", "a/b", "/a/../b"}) {
        const SafeFS::Failure failure = failureOf([&] { fs.openParent(path); });
        EXPECT_EQ(failure, SafeFS::Failure(path, EINVAL, "no parent")) << path;
    }
    // On the way to the parent, links are refused just as openDirectory refuses them.
    std::filesystem::create_directory_symlink(folder / "a", folder / "link");
    const SafeFS::Failure link = failureOf([&] { fs.openParent(folder / "link/b"); });
    EXPECT_EQ(link.whatFailed(), "cannot open component 'link' without following links");
}

TEST(SafeFS, IdentityExaminesTheLinkNotItsTarget) {
    const TemporaryFolder folder;
    folder.makeFolder("dir");
    folder.writeFile("file", 5000);
    std::filesystem::create_directory_symlink(folder / "dir", folder / "link");
    const SafeFS fs;
    // identity takes an open folder and a name inside it, so the folder is not looked up by path
    // again.
    const platform::FileDescriptor fd = fs.openDirectory(folder.string());

    const auto link = fs.identity(fd.get(), "link");
    ASSERT_TRUE(link);
    // The target is a folder, yet the link must not count as one; its inode is its own as well.
    EXPECT_TRUE(link->isSymlink);
    EXPECT_FALSE(link->identity.isDirectory);
    EXPECT_EQ(link->identity.key.inode, statusOf(folder / "link").st_ino);

    const auto dir = fs.identity(fd.get(), "dir");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->identity.isDirectory);
    EXPECT_FALSE(dir->isSymlink);

    const auto file = fs.identity(fd.get(), "file");
    ASSERT_TRUE(file);
    const struct stat fileStatus = statusOf(folder / "file");
    EXPECT_EQ(file->size, 5000);
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    EXPECT_EQ(file->allocated, fileStatus.st_blocks * 512);
    EXPECT_EQ(file->identity, (FileIdentity{static_cast<std::int64_t>(fileStatus.st_dev),
                                            fileStatus.st_ino, false}));

    // A missing entry is an ordinary answer here and not a Failure.
    EXPECT_EQ(fs.identity(fd.get(), "missing"), std::nullopt);
}

TEST(SafeFS, FreeBytesCountsFragmentsAvailableToUsers) {
    const SafeFS real;
    const TemporaryFolder folder;
    EXPECT_TRUE(real.freeBytes(folder.string()).has_value());
    EXPECT_EQ(real.freeBytes(folder / "missing"), std::nullopt);

    platform::SystemCalls calls = platform::SystemCalls::real();
    // Each field differs so that a mix-up shows: 10 available fragments of 4096 bytes make 40960.
    // Counting with f_bfree would give 81920, and multiplying by f_bsize 10485760.
    calls.statvfs = [](const char*, struct statvfs* out) {
        *out = {};
        out->f_bsize = 1 << 20;
        out->f_frsize = 4096;
        out->f_bavail = 10;
        out->f_bfree = 20;
        return 0;
    };
    EXPECT_EQ(SafeFS(calls).freeBytes("/"), 40960);
}

// `set` is the soft limit expected to be written; empty means that setrlimit must not be called.
struct LimitCase {
    rlim_t soft;
    rlim_t hard;
    std::uint64_t wanted;
    std::optional<rlim_t> set;
};

TEST(SafeFS, RaisesTheDescriptorLimitWithinBounds) {
    // The new soft limit is the smallest of the wanted value, the hard limit and a ceiling of
    // 10240, and it is written only if it raises the present one. So 50000 becomes 10240, and a
    // hard limit of 1024 turns 4096 into 1024. A soft limit of 8192 already covers 4096 and stays.
    const LimitCase cases[] = {
        {256, RLIM_INFINITY, 4096, 4096},
        {256, RLIM_INFINITY, 50000, 10240},
        {256, 1024, 4096, 1024},
        {8192, RLIM_INFINITY, 4096, std::nullopt},
        {20000, RLIM_INFINITY, 50000, std::nullopt}, // the ceiling would lower it
        {RLIM_INFINITY, RLIM_INFINITY, 4096, std::nullopt},
    };
    for (const LimitCase& c : cases) {
        // Fresh for each case, so a write from the case before cannot pass for one of this case.
        std::optional<struct rlimit> written;
        platform::SystemCalls calls = platform::SystemCalls::real();
        calls.getrlimit = [&](int resource, struct rlimit* out) {
            EXPECT_EQ(resource, RLIMIT_NOFILE);
            out->rlim_cur = c.soft;
            out->rlim_max = c.hard;
            return 0;
        };
        calls.setrlimit = [&](int, const struct rlimit* limit) {
            written = *limit;
            return 0;
        };
        SafeFS(calls).raiseDescriptorLimit(c.wanted);
        // Asserted because the next lines read both optionals once one of them is set.
        ASSERT_EQ(written.has_value(), c.set.has_value()) << c.soft << " " << c.wanted;
        if (written) {
            EXPECT_EQ(written->rlim_cur, *c.set);
            // The hard limit goes back unchanged; an unprivileged process that lowered it could
            // not raise it again.
            EXPECT_EQ(written->rlim_max, c.hard);
        }
    }

    // When the present limit cannot be read, nothing is written and no exception leaves the call.
    platform::SystemCalls failing = platform::SystemCalls::real();
    bool setCalled = false;
    failing.getrlimit = [](int, struct rlimit*) {
        errno = EPERM;
        return -1;
    };
    failing.setrlimit = [&](int, const struct rlimit*) {
        setCalled = true;
        return 0;
    };
    SafeFS(failing).raiseDescriptorLimit(4096);
    EXPECT_FALSE(setCalled);
}

// Equal identities must hash alike. Nothing is asked of the hashes of unequal ones, since those
// may collide.
TEST(FileIdentity, EqualityAndHashing) {
    const FileIdentity a{2049, 12, true};
    EXPECT_EQ(a, (FileIdentity{2049, 12, true}));
    EXPECT_NE(a, (FileIdentity{2049, 12, false}));
    EXPECT_EQ(std::hash<FileIdentity>{}(a),
              std::hash<FileIdentity>{}(FileIdentity{2049, 12, true}));
}

} // namespace
} // namespace orvane
