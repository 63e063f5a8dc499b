/*
 * Runs DirectoryReader over real temporary folders and checks the entries against lstat, fixed
 * expectations or a second reader that uses the other backend. Most tests copy the table from
 * platform::SystemCalls::real(), replace single calls with lambdas that count or fail, and give
 * that table to the reader, so that a fallback can be forced whatever the file system supports. A
 * replaced call fails the way the system does, by setting errno and returning -1 or a null
 * pointer. The counting lambdas refer to locals of their test, which therefore have to outlive
 * every read.
 */
#include "OrvaneStorage/Scanner/DirectoryReader.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileSystemType.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;

// A failed open is recorded with EXPECT because gtest's ASSERT macros work only in functions
// returning void; the caller then goes on with an empty descriptor. Callers that write
// openFolder(...).get() inside a read call rely on the temporary living until the end of that full
// expression, so the number must not be stored for later.
platform::FileDescriptor openFolder(const std::string& path) {
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(fd) << path;
    return fd;
}

// Uses lstat so that a symbolic link is described itself and not its target, which is what the
// reader's entries are compared with. The status starts zeroed, so a failed call yields zeros
// besides the recorded failure.
struct stat lstatOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Points into the vector, so the result is valid only until the vector is changed or read into
// again. An absent name gives null.
const RawEntry* find(const std::vector<RawEntry>& entries, std::string_view name) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const RawEntry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

// A statx that reports no attributes, as on file systems that keep their inode flags to
// FS_IOC_GETFLAGS alone, so that the reader has to ask for them file by file.
void hideStatxAttributes(platform::SystemCalls& calls) {
    // The real call still runs, so types, sizes and links stay true. The mask is cleared along
    // with the bits because a clear bit under a set mask would mean "known to be off" rather than
    // "not reported". The lambda captures nothing and can outlive this function.
    calls.statx = [](int dirFD, const char* name, int flags, unsigned mask, struct statx* out) {
        const int result = ::statx(dirFD, name, flags, mask, out);
        out->stx_attributes = 0;
        out->stx_attributes_mask = 0;
        return result;
    };
}

// Counts away the regular files of one link, as a walk does the files too small for a row,
// keeping their names; forgets them when told to start again.
class NameTally final : public DirectoryReader::Tally {
public:
    // True means the entry is taken and must not appear in the reader's result; false leaves it
    // there. In SampleTree this takes "file", "sparse" and the non-UTF-8 name, while "twice" and
    // "twice-link" stay because their link count is 2.
    bool countedAway(const RawEntry& entry) override {
        if (entry.error != 0 || entry.vtype != RawEntry::typeRegular || entry.nlink != 1) {
            return false;
        }
        counted.push_back(entry.name);
        return true;
    }
    void restart() override {
        counted.clear();
        // Not cleared with the names, so it adds up over a whole read and shows how many attempts
        // were abandoned.
        ++restarts;
    }

    std::vector<std::string> counted;
    int restarts = 0;
};

// Keeps the order of the entries, so comparing two of these lists compares order as well as
// content. The names are copies and survive reuse of the vector.
std::vector<std::string> namesOf(const std::vector<RawEntry>& entries) {
    std::vector<std::string> names;
    for (const RawEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// A small tree with one object of every kind the walk meets.
struct SampleTree {
    TemporaryFolder folder;
    SampleTree() {
        folder.makeFolder("dir");
        folder.writeFile("file", 5000);
        folder.writeFile("twice", 3000);
        // Gives both names a link count of 2 and one inode, the case that a tally of single-link
        // files has to leave alone.
        std::filesystem::create_hard_link(folder / "twice", folder / "twice-link");
        // The target is the three-character relative text "dir"; a link's size is the length of
        // that text, hence the logical size of 3 expected by the stat backend's test.
        std::filesystem::create_symlink("dir", folder / "link");
        EXPECT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
        // 20 MB long with a single byte written: mostly a hole.
        const platform::FileDescriptor sparse(
            ::open((folder / "sparse").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        // One byte at offset 19,999,999 makes the size 20,000,000 while nearly all of it has no
        // data behind it.
        EXPECT_EQ(::pwrite(sparse.get(), "x", 1, 20'000'000 - 1), 1);
        folder.writeFile("caf\xe9", 10); // a name that is not UTF-8
    }
};

// Takes lstat as the reference for each entry's attributes, and the type of the file system under
// the temporary folder as the reference for block sharing, so the test holds on file systems of
// either kind.
TEST(DirectoryReader, BulkReadGivesEveryNameWithItsAttributes) {
    const SampleTree tree;
    const TemporaryFolder& folder = tree.folder;
    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared);
    const platform::FileDescriptor fd = openFolder(folder.string());
    std::vector<RawEntry> entries{RawEntry{}}; // emptied by the read
    ASSERT_EQ(reader.read(fd.get(), entries), 0);
    EXPECT_TRUE(reader.extendedSupported());

    const std::set<std::string> names = {"dir",  "file", "twice",  "twice-link",
                                         "link", "fifo", "sparse", "caf\xe9"};
    // Compared before the sets, since a set would swallow a name delivered twice.
    ASSERT_EQ(entries.size(), names.size());
    const std::vector<std::string> read = namesOf(entries);
    EXPECT_EQ(std::set<std::string>(read.begin(), read.end()), names);

    const auto type = platform::fileSystemType(platform::SystemCalls::real(), fd.get());
    ASSERT_TRUE(type);
    // Decides the expected private size below: with sharing possible it stays empty in whenShared
    // mode, otherwise it equals the allocated size.
    const bool shares = platform::mayShareBlocks(*type);

    for (const RawEntry& entry : entries) {
        const struct stat status = lstatOf(folder / entry.name);
        EXPECT_EQ(entry.error, 0) << entry.name;
        EXPECT_EQ(entry.dev, static_cast<std::int64_t>(status.st_dev)) << entry.name;
        EXPECT_EQ(entry.inode, status.st_ino) << entry.name;
        EXPECT_EQ(entry.nlink, status.st_nlink) << entry.name;
        EXPECT_EQ(entry.logical, status.st_size) << entry.name;
        // st_blocks counts units of 512 bytes whatever the file system's own block size, so 8
        // blocks are 4096 bytes.
        EXPECT_EQ(entry.allocated, status.st_blocks * 512) << entry.name;
        EXPECT_EQ(entry.mtime, status.st_mtim.tv_sec) << entry.name;
        EXPECT_FALSE(entry.mountRoot) << entry.name;
        if (S_ISREG(status.st_mode)) {
            EXPECT_EQ(entry.vtype, RawEntry::typeRegular);
            // Stops the test here when the flags are missing, because the next check dereferences
            // the optional.
            ASSERT_TRUE(entry.extFlags) << entry.name;
            EXPECT_EQ((*entry.extFlags & RawEntry::extMayShareBlocks) != 0, shares);
            EXPECT_EQ(entry.privateSize,
                      shares ? std::nullopt : std::optional<std::int64_t>(entry.allocated));
        } else {
            EXPECT_FALSE(entry.extFlags) << entry.name;
            // Where nothing is shared every object's bytes are its own.
            EXPECT_EQ(entry.privateSize,
                      shares ? std::nullopt : std::optional<std::int64_t>(entry.allocated))
                << entry.name;
        }
    }
    EXPECT_EQ(find(entries, "dir")->vtype, RawEntry::typeDirectory);
    EXPECT_EQ(find(entries, "link")->vtype, RawEntry::typeSymlink);
    EXPECT_EQ(find(entries, "fifo")->vtype, RawEntry::typeFifo);
    EXPECT_EQ(find(entries, "twice")->nlink, 2U);
    // The hole has to show in the flags of "sparse", and the fully written 5000 bytes of "file"
    // must not set the same bit.
    EXPECT_NE(*find(entries, "sparse")->extFlags & RawEntry::extSparse, 0U);
    EXPECT_EQ(*find(entries, "file")->extFlags & RawEntry::extSparse, 0U);
    // The lone byte e9 is not valid UTF-8 and is displayed as U+FFFD, which is ef bf bd in UTF-8.
    // The stored name keeps the raw byte, as the lookup by "caf\xe9" shows.
    EXPECT_EQ(find(entries, "caf\xe9")->displayName(), "caf\xef\xbf\xbd");
}

// With the statx attributes hidden, a reader that wanted flags would have to call getInodeFlags,
// so a count of zero shows that never mode does not ask. The replacement reports success, so a
// stray call would show in the count and not as a refusal.
TEST(DirectoryReader, NeverModeAsksForNoFlags) {
    const SampleTree tree;
    int flagReads = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    hideStatxAttributes(calls);
    calls.getInodeFlags = [&](int, int*) {
        ++flagReads;
        return 0;
    };
    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::never, calls);
    const platform::FileDescriptor fd = openFolder(tree.folder.string());
    std::vector<RawEntry> entries;
    ASSERT_EQ(reader.read(fd.get(), entries), 0);
    EXPECT_EQ(entries.size(), 8U);
    EXPECT_EQ(flagReads, 0);
    for (const RawEntry& entry : entries) {
        EXPECT_FALSE(entry.extFlags);
        EXPECT_FALSE(entry.privateSize);
    }
}

// Counts openat calls made through the reader's table. The folder itself is opened by openFolder
// with the plain system call and does not count, so any open seen here would be for an entry.
TEST(DirectoryReader, FlagsThatStatxReportsNeedNoOpenOfTheFile) {
    const SampleTree tree;
    struct statx probe {};
    ASSERT_EQ(::statx(AT_FDCWD, (tree.folder / "file").c_str(), AT_SYMLINK_NOFOLLOW,
                      STATX_BASIC_STATS, &probe),
              0);
    // The mask tells which attributes the file system can report, whereas a clear bit in
    // stx_attributes alone could also mean that the flag is off. Without this support the reader
    // has to open files, and the expectation of zero opens would not apply.
    if ((probe.stx_attributes_mask & STATX_ATTR_NODUMP) == 0) {
        GTEST_SKIP() << "the temporary folder's file system reports no attributes";
    }
    int opens = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.openat = [&](int dirFD, const char* name, int flags) {
        ++opens;
        return ::openat(dirFD, name, flags);
    };
    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
    std::vector<RawEntry> entries;
    ASSERT_EQ(reader.read(openFolder(tree.folder.string()).get(), entries), 0);
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(find(entries, "file")->extFlags);
}

// Reads three folders on one device with the same reader. One fstatfs call in total means the
// answer is kept between reads, and the equal private sizes show that the kept answer is applied
// like a fresh one.
TEST(DirectoryReader, AsksEachDeviceOnceWhetherItSharesBlocks) {
    const TemporaryFolder folder;
    for (const char* name : {"a", "b", "c"}) {
        folder.makeFolder(name);
        folder.writeFile(std::string(name) + "/file", 100);
    }
    int asked = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.fstatfs = [&](int fd, struct statfs* out) {
        ++asked;
        return ::fstatfs(fd, out);
    };
    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
    std::vector<RawEntry> entries;
    std::optional<std::int64_t> privateSize;
    for (const char* name : {"a", "b", "c"}) {
        // The vector is reused, so the size of 1 also checks that each read replaces the previous
        // folder's entry instead of adding to it.
        ASSERT_EQ(reader.read(openFolder(folder / name).get(), entries), 0);
        ASSERT_EQ(entries.size(), 1U);
        // The first folder has nothing to be compared with; "b" is compared with "a", and "c" with
        // "b". Building a std::string makes this a comparison of text, not of pointers.
        if (name != std::string("a")) {
            EXPECT_EQ(entries[0].privateSize, privateSize) << name;
        }
        privateSize = entries[0].privateSize;
    }
    EXPECT_EQ(asked, 1);
}

TEST(DirectoryReader, StatBackendReadsWithTheStreamOnly) {
    const SampleTree tree;
    // Shared by the getdents64 and statx replacements, so a single zero rules out both calls of
    // the bulk method.
    int bulkCalls = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.getdents64 = [&](int fd, void* buffer, size_t size) {
        ++bulkCalls;
        return ::getdents64(fd, buffer, size);
    };
    calls.statx = [&](int dirFD, const char* name, int flags, unsigned mask, struct statx* out) {
        ++bulkCalls;
        return ::statx(dirFD, name, flags, mask, out);
    };
    DirectoryReader reader(ScanBackend::stat, PrivateSizeMode::whenShared, calls);
    const platform::FileDescriptor fd = openFolder(tree.folder.string());
    std::vector<RawEntry> entries;
    ASSERT_EQ(reader.read(fd.get(), entries), 0);
    EXPECT_EQ(bulkCalls, 0);
    ASSERT_EQ(entries.size(), 8U);

    const RawEntry* dir = find(entries, "dir");
    EXPECT_EQ(dir->vtype, RawEntry::typeDirectory);
    // This backend gives a folder no size of its own, whatever lstat says about it.
    EXPECT_EQ(dir->logical, 0);
    EXPECT_EQ(dir->allocated, 0);
    const RawEntry* link = find(entries, "link");
    EXPECT_EQ(link->vtype, RawEntry::typeSymlink);
    EXPECT_EQ(link->logical, 3);
    // The stream method does not tell a FIFO from other special objects, unlike the bulk read,
    // which gives typeFifo for the same name.
    EXPECT_EQ(find(entries, "fifo")->vtype, RawEntry::typeOther);
    const struct stat file = lstatOf(tree.folder / "file");
    const RawEntry* entry = find(entries, "file");
    EXPECT_EQ(entry->logical, 5000);
    EXPECT_EQ(entry->allocated, file.st_blocks * 512);
    EXPECT_EQ(entry->dev, static_cast<std::int64_t>(file.st_dev));
    for (const RawEntry& e : entries) {
        EXPECT_FALSE(e.extFlags);
        EXPECT_FALSE(e.privateSize);
        EXPECT_FALSE(e.mountRoot);
    }
}

// The listing still contains "file" but both ways of getting its attributes fail with ENOENT, as
// when a file is removed between the two steps. The read as a whole must succeed, with all eight
// names and the error on that one entry.
TEST(DirectoryReader, ANameThatVanishesCarriesItsErrorInBothMethods) {
    const SampleTree tree;
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.statx = [](int dirFD, const char* name, int flags, unsigned mask, struct statx* out) {
        if (std::string_view(name) == "file") {
            errno = ENOENT;
            return -1;
        }
        return ::statx(dirFD, name, flags, mask, out);
    };
    calls.fstatat = [](int dirFD, const char* name, struct stat* out, int flags) {
        if (std::string_view(name) == "file") {
            errno = ENOENT;
            return -1;
        }
        return ::fstatat(dirFD, name, out, flags);
    };
    // Taken with the real lstat. The reader's attribute calls fail for this name, so the matching
    // inode can only come from the directory listing itself.
    const ino_t inode = lstatOf(tree.folder / "file").st_ino;
    for (const ScanBackend backend : {ScanBackend::bulk, ScanBackend::stat}) {
        DirectoryReader reader(backend, PrivateSizeMode::whenShared, calls);
        const platform::FileDescriptor fd = openFolder(tree.folder.string());
        std::vector<RawEntry> entries;
        ASSERT_EQ(reader.read(fd.get(), entries), 0);
        EXPECT_EQ(entries.size(), 8U);
        const RawEntry* gone = find(entries, "file");
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(gone->error, ENOENT);
        // An entry with an error keeps neutral values: type 0, sizes 0 and one link. Code that
        // looks at the type has to check the error first.
        EXPECT_EQ(gone->vtype, 0U);
        EXPECT_EQ(gone->logical, 0);
        EXPECT_EQ(gone->allocated, 0);
        EXPECT_EQ(gone->nlink, 1U);
        EXPECT_EQ(gone->inode, inode);
        EXPECT_EQ(find(entries, "twice")->error, 0);
    }
}

// ENOTSUP from the flag call is taken as a refusal by the file system, not by one file: the reader
// drops the flags for every entry and remembers it. The names must still match, in order, those of
// a plain stat read.
TEST(DirectoryReader, RefusedFileFlagsFallBackOnceForTheReadersLife) {
    const SampleTree tree;
    int flagReads = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    hideStatxAttributes(calls);
    calls.getInodeFlags = [&](int, int*) {
        ++flagReads;
        errno = ENOTSUP;
        return -1;
    };
    DirectoryReader stat(ScanBackend::stat, PrivateSizeMode::whenShared);
    std::vector<RawEntry> expected;
    ASSERT_EQ(stat.read(openFolder(tree.folder.string()).get(), expected), 0);

    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
    for (int round = 0; round < 2; ++round) {
        const platform::FileDescriptor fd = openFolder(tree.folder.string());
        std::vector<RawEntry> entries;
        ASSERT_EQ(reader.read(fd.get(), entries), 0);
        EXPECT_FALSE(reader.extendedSupported());
        EXPECT_EQ(namesOf(entries), namesOf(expected));
        for (const RawEntry& entry : entries) {
            EXPECT_FALSE(entry.extFlags) << entry.name;
            EXPECT_FALSE(entry.privateSize) << entry.name;
        }
        // Still 1 after the second round, because the same reader does not ask again once refused.
        EXPECT_EQ(flagReads, 1) << "round " << round;
    }
}

// With the statx attributes hidden the reader must open each file for its flags, and EACCES on one
// of them concerns that file only. Its entry loses the flags but keeps its size and a zero error,
// and extended support stays on for the others.
TEST(DirectoryReader, AFileWhoseFlagsCannotBeReadKeepsTheRestOfTheRead) {
    const SampleTree tree;
    platform::SystemCalls calls = platform::SystemCalls::real();
    hideStatxAttributes(calls);
    calls.openat = [](int dirFD, const char* name, int flags) {
        if (std::string_view(name) == "file") {
            errno = EACCES;
            return -1;
        }
        return ::openat(dirFD, name, flags);
    };
    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
    std::vector<RawEntry> entries;
    ASSERT_EQ(reader.read(openFolder(tree.folder.string()).get(), entries), 0);
    EXPECT_TRUE(reader.extendedSupported());
    EXPECT_FALSE(find(entries, "file")->extFlags);
    EXPECT_EQ(find(entries, "file")->error, 0);
    EXPECT_EQ(find(entries, "file")->logical, 5000);
    EXPECT_TRUE(find(entries, "twice")->extFlags);
}

// EINVAL from getdents64 means the bulk listing is not available here. The reader tries it again
// without file flags and then turns to the directory stream, with results equal to a stat read in
// every compared field and in order.
TEST(DirectoryReader, RefusedListingFallsBackToTheStream) {
    const SampleTree tree;
    int listings = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.getdents64 = [&](int, void*, size_t) -> ssize_t {
        ++listings;
        errno = EINVAL;
        return -1;
    };
    DirectoryReader stat(ScanBackend::stat, PrivateSizeMode::whenShared);
    std::vector<RawEntry> expected;
    ASSERT_EQ(stat.read(openFolder(tree.folder.string()).get(), expected), 0);

    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
    std::vector<RawEntry> entries;
    ASSERT_EQ(reader.read(openFolder(tree.folder.string()).get(), entries), 0);
    EXPECT_EQ(listings, 2); // with file flags, then without
    EXPECT_EQ(entries, expected);
    ASSERT_EQ(reader.read(openFolder(tree.folder.string()).get(), entries), 0);
    // The second read adds one listing attempt, not two: the flags were already given up in the
    // first read, so only the attempt without them is left before the stream.
    EXPECT_EQ(listings, 3);
    EXPECT_EQ(entries, expected);
}

// A tally gets every name it counts away exactly once, whichever way the directory is read:
// what it counted of a listing read again from its start (the file flags refused, or the bulk
// listing itself) is forgotten first. The entries left are the others, in their order.
TEST(DirectoryReader, ATallyCountsAwayEachNameOnceHoweverTheDirectoryIsRead) {
    const SampleTree tree;
    DirectoryReader stat(ScanBackend::stat, PrivateSizeMode::whenShared);
    std::vector<RawEntry> all;
    ASSERT_EQ(stat.read(openFolder(tree.folder.string()).get(), all), 0);
    std::vector<std::string> kept;
    std::vector<std::string> away;
    for (const RawEntry& entry : all) {
        (entry.vtype == RawEntry::typeRegular && entry.nlink == 1 ? away : kept)
            .push_back(entry.name);
    }
    ASSERT_GE(away.size(), 3U);

    const struct {
        const char* label;
        ScanBackend backend;
        bool refuseFlags;
        bool refuseListing;
        // Expected number of abandoned attempts. Refused flags cost one, as the listing is read
        // again without them. A refused listing costs two: the attempt with flags and the one
        // without, before the stream takes over.
        int restarts;
    } cases[] = {
        {"bulk", ScanBackend::bulk, false, false, 0},
        {"flags refused", ScanBackend::bulk, true, false, 1},
        {"listing refused", ScanBackend::bulk, false, true, 2},
        {"stream", ScanBackend::stat, false, false, 0},
    };
    for (const auto& c : cases) {
        platform::SystemCalls calls = platform::SystemCalls::real();
        if (c.refuseFlags) {
            hideStatxAttributes(calls);
            calls.getInodeFlags = [](int, int*) {
                errno = ENOTSUP;
                return -1;
            };
        }
        if (c.refuseListing) {
            calls.getdents64 = [](int, void*, size_t) -> ssize_t {
                errno = EINVAL;
                return -1;
            };
        }
        DirectoryReader reader(c.backend, PrivateSizeMode::whenShared, calls);
        NameTally tally;
        std::vector<RawEntry> entries;
        // The empty braces stand for no part taker, so whatever is not counted away is left in
        // entries when the read returns.
        ASSERT_EQ(reader.read(openFolder(tree.folder.string()).get(), entries, {}, &tally), 0)
            << c.label;
        // Order matters for the entries left, so they are compared as read; the tally's names are
        // sorted below, which leaves open the order in which they are offered.
        EXPECT_EQ(namesOf(entries), kept) << c.label;
        std::vector<std::string> counted = tally.counted;
        std::sort(counted.begin(), counted.end());
        std::vector<std::string> expected = away;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(counted, expected) << c.label;
        EXPECT_EQ(tally.restarts, c.restarts) << c.label;
    }
}

// Only particular errors lead to a fallback. Each block makes one call fail in another way and
// expects read to return exactly that errno.
TEST(DirectoryReader, OtherFailuresAreReturnedUnchanged) {
    const SampleTree tree;
    {
        int streams = 0;
        platform::SystemCalls calls = platform::SystemCalls::real();
        calls.getdents64 = [](int, void*, size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
        calls.fdopendir = [&](int fd) {
            ++streams;
            return ::fdopendir(fd);
        };
        DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
        std::vector<RawEntry> entries;
        EXPECT_EQ(reader.read(openFolder(tree.folder.string()).get(), entries), EIO);
        // EIO is a real failure of the device, so the reader must neither open a stream to try
        // again nor give up its extended support.
        EXPECT_EQ(streams, 0);
        EXPECT_TRUE(reader.extendedSupported());
    }
    {
        platform::SystemCalls calls = platform::SystemCalls::real();
        // The stat backend reads through a duplicate of the caller's descriptor; fdopendir takes
        // over the descriptor it is given, so the caller's own would otherwise be closed with the
        // stream.
        calls.dup = [](int) {
            errno = EMFILE;
            return -1;
        };
        DirectoryReader reader(ScanBackend::stat, PrivateSizeMode::whenShared, calls);
        std::vector<RawEntry> entries;
        EXPECT_EQ(reader.read(openFolder(tree.folder.string()).get(), entries), EMFILE);
    }
    {
        platform::SystemCalls calls = platform::SystemCalls::real();
        int reads = 0;
        calls.readdir = [&](DIR * stream) -> struct dirent* {
            // Calls one to three pass through and the fourth fails. readdir returns null at the
            // end of a directory as well, so errno is what tells the reader that this is an error
            // and not a complete listing.
            if (++reads > 3) {
                errno = EIO;
                return nullptr;
            }
            return ::readdir(stream);
        };
        DirectoryReader reader(ScanBackend::stat, PrivateSizeMode::whenShared, calls);
        std::vector<RawEntry> entries;
        const platform::FileDescriptor fd = openFolder(tree.folder.string());
        EXPECT_EQ(reader.read(fd.get(), entries), EIO);
        // An upper bound only, since "." and ".." may be among the three records read and give no
        // entry.
        EXPECT_LE(entries.size(), 3U);
    }
}

// Makes a folder far larger than one listing buffer, reads it whole with the bulk method, and uses
// that result as the reference for order and content in the reads by parts below.
TEST(DirectoryReader, ReadsAHundredThousandNamesOverSeveralListingsWholeOrInParts) {
    const TemporaryFolder folder;
    constexpr int count = 100'000;
    {
        const platform::FileDescriptor dir = openFolder(folder.string());
        for (int i = 0; i < count; ++i) {
            const std::string name = "entry-with-a-longer-name-" + std::to_string(i);
            // Created relative to the open folder, and closed at once so that the loop does not
            // run out of descriptors.
            const int fd = ::openat(dir.get(), name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0) << name;
            ::close(fd);
        }
    }
    int listings = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.getdents64 = [&](int fd, void* buffer, size_t size) {
        ++listings;
        EXPECT_EQ(size, DirectoryReader::bufferSize);
        return ::getdents64(fd, buffer, size);
    };
    DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
    std::vector<RawEntry> entries;
    ASSERT_EQ(reader.read(openFolder(folder.string()).get(), entries), 0);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(count));
    EXPECT_GT(listings, 2); // several full buffers, then the empty answer at the end

    std::set<std::string> unique;
    for (const RawEntry& entry : entries) {
        EXPECT_EQ(entry.error, 0);
        EXPECT_EQ(entry.vtype, RawEntry::typeRegular);
        unique.insert(entry.name);
    }
    // Equal to the number of entries only if no name was repeated where one buffer ends and the
    // next begins.
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(count));

    // The kernel's order, which the directory stream sees too.
    DirectoryReader stat(ScanBackend::stat, PrivateSizeMode::never);
    std::vector<RawEntry> streamed;
    ASSERT_EQ(stat.read(openFolder(folder.string()).get(), streamed), 0);
    EXPECT_EQ(namesOf(entries), namesOf(streamed));

    // In parts, by either method: every part at least a part's size, together the same
    // names in the same order; a taker that declines ends the read.
    for (const ScanBackend backend : {ScanBackend::bulk, ScanBackend::stat}) {
        DirectoryReader partReader(backend, PrivateSizeMode::whenShared);
        std::vector<RawEntry> part;
        std::vector<std::string> names;
        std::size_t parts = 0;
        // Called without arguments: the reader has filled part, which the lambda sees by
        // reference. The lambda does not clear it, so the reader must, or the names collected here
        // would repeat.
        const DirectoryReader::PartTaker take = [&] {
            EXPECT_GE(part.size(), DirectoryReader::partSize);
            for (const RawEntry& entry : part) {
                names.push_back(entry.name);
            }
            ++parts;
            return true;
        };
        ASSERT_EQ(partReader.read(openFolder(folder.string()).get(), part, take), 0);
        // What does not fill a whole part is not given to the taker but stays in the vector after
        // the read, so a caller has to handle this remainder itself.
        EXPECT_LT(part.size(), DirectoryReader::partSize);
        for (const RawEntry& entry : part) {
            names.push_back(entry.name);
        }
        EXPECT_EQ(parts, static_cast<std::size_t>(count) / DirectoryReader::partSize);
        EXPECT_EQ(names, namesOf(entries)) << rawValue(backend);

        const DirectoryReader::PartTaker decline = [] { return false; };
        // Declining the first part ends the read with ECANCELED, which lets a caller tell its own
        // stop from a system error.
        EXPECT_EQ(partReader.read(openFolder(folder.string()).get(), part, decline), ECANCELED);
    }

    // The names a tally counts away count towards a part as if they had entries: parts come as
    // often, each with only the names left, and none is lost or given twice.
    for (const ScanBackend backend : {ScanBackend::bulk, ScanBackend::stat}) {
        struct EveryOther final : DirectoryReader::Tally {
            bool countedAway(const RawEntry& entry) override {
                // Digits have the parity of their character codes: '7' is 55, so a name ending in
                // 7 is kept, and '0' is 48, so one ending in 10 is counted away. That splits the
                // folder into halves of 50,000.
                if (entry.name.back() % 2 != 0) {
                    return false;
                }
                names.push_back(entry.name);
                return true;
            }
            // Nothing is refused in these reads, so a restart would mean that the reader abandoned
            // a listing without cause.
            void restart() override { ADD_FAILURE() << "read again"; }
            std::vector<std::string> names;
        } tally;
        DirectoryReader partReader(backend, PrivateSizeMode::whenShared);
        std::vector<RawEntry> part;
        std::vector<std::string> kept;
        std::size_t parts = 0;
        const DirectoryReader::PartTaker take = [&] {
            // Each part spans names of both kinds, and those counted away have no entry, so the
            // vector stays below the part size even though the part is due.
            EXPECT_LT(part.size(), DirectoryReader::partSize);
            for (const RawEntry& entry : part) {
                kept.push_back(entry.name);
            }
            ++parts;
            return true;
        };
        ASSERT_EQ(partReader.read(openFolder(folder.string()).get(), part, take, &tally), 0);
        for (const RawEntry& entry : part) {
            kept.push_back(entry.name);
        }
        EXPECT_EQ(parts, static_cast<std::size_t>(count) / DirectoryReader::partSize)
            << rawValue(backend);
        std::vector<std::string> odd;
        for (const std::string& name : namesOf(entries)) {
            if (name.back() % 2 != 0) {
                odd.push_back(name);
            }
        }
        EXPECT_EQ(kept, odd) << rawValue(backend);
        // Together with the ordered comparison above, this shows that every name went to exactly
        // one side: a lost name would lower the sum and a repeated one would raise it.
        EXPECT_EQ(tally.names.size() + kept.size(), static_cast<std::size_t>(count))
            << rawValue(backend);
    }
}

} // namespace
} // namespace orvane
