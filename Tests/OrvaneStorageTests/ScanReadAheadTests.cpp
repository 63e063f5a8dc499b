#include "OrvaneStorage/Scanner/DirectoryReader.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/Internal/ReadAhead.hpp"
#include "OrvaneStorage/Scanner/Internal/ScanWalk.hpp"
#include "ScanTestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

using testing::endsWith;
using testing::pathOfDescriptor;
using testing::requestFor;
using testing::ScanFixture;
using testing::TemporaryFolder;

// Refuses to open "secret" and "gone" and to list any folder named "unreadable", from
// whichever thread asks. With `slowInner`, listing a folder named "inner" takes a little
// longer, as on a busy disk, so that the walk reaches folders a helper is still reading and
// reads the next ones itself meanwhile.
platform::SystemCalls refusingCalls(bool slowInner) {
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.openat = [](int dirFD, const char* child, int flags) {
        const std::string name(child);
        if (name == "secret" || name == "gone") {
            errno = name == "secret" ? EACCES : ENOENT;
            return -1;
        }
        return ::openat(dirFD, child, flags);
    };
    calls.getdents64 = [real = calls.getdents64, slowInner](int fd, void* buffer,
                                                            size_t size) -> ssize_t {
        const std::string path = pathOfDescriptor(fd);
        if (endsWith(path, "/unreadable")) {
            errno = EIO;
            return -1;
        }
        if (slowInner && endsWith(path, "/inner")) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return real(fd, buffer, size);
    };
    return calls;
}

// A tree wider than the helpers may hold at once and deeper than the shallow depth
// limit, with a folder of many files, hard links across folders, folders that cannot be opened or
// listed, an excluded folder, packages, links and files on both sides of the minimum size.
void makeTree(const TemporaryFolder& tree) {
    tree.makeFolder("wide");
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "wide/f" + std::to_string(i);
        tree.makeFolder(folder + "/inner");
        tree.writeFile(folder + "/small", static_cast<std::size_t>(i));
        tree.writeFile(folder + "/inner/big", 5000 + static_cast<std::size_t>(i));
    }
    tree.makeFolder("deep/a/b/c/d/e/f");
    tree.writeFile("deep/a/b/c/d/e/f/file", 7000);
    tree.writeFile("deep/a/one", 9000);
    std::filesystem::create_hard_link(tree / "deep/a/one", tree / "wide/f7/link");
    std::filesystem::create_hard_link(tree / "deep/a/one", tree / "deep/a/b/c/link");
    tree.makeFolder("deep/a/secret/below");
    tree.makeFolder("deep/a/gone");
    tree.makeFolder("wide/f9/unreadable/inner");
    tree.writeFile("wide/f9/unreadable/file", 5000);
    tree.makeFolder("skip/this");
    tree.writeFile("skip/this/file", 6000);
    tree.makeFolder("App.app/Contents");
    tree.writeFile("App.app/Contents/binary", 8000);
    std::filesystem::create_directory_symlink(tree / "deep", tree / "wide/f3/to-deep");
    // More files than a helper files ahead when each of them gets a row, some with two links.
    tree.makeFolder("wide/f11/many/below");
    for (std::size_t k = 0; k < ReadAhead::mostLeftToWalk + 500; ++k) {
        tree.writeFile("wide/f11/many/m" + std::to_string(k), k % 5000);
    }
    std::filesystem::create_hard_link(tree / "deep/a/one", tree / "wide/f11/many/link");
    tree.writeFile("wide/f11/many/below/file", 6000);
}

// Every row of the index, in identifier order, each column quoted; the scan time is left
// out, as it is the one column two walks cannot share.
std::vector<std::string> everyRow(Database& db) {
    std::vector<std::string> rows;
    for (const Row& row : db.query("SELECT quote(id) || ' ' || quote(parent) || ' ' || "
                                   "quote(path) || ' ' || quote(name) || ' ' || quote(kind) || "
                                   "' ' || quote(logical) || ' ' || quote(allocated) || ' ' || "
                                   "quote(private) || ' ' || quote(files) || ' ' || quote(dev) "
                                   "|| ' ' || quote(inode) || ' ' || quote(nlink) || ' ' || "
                                   "quote(mtime) || ' ' || quote(flags) FROM items ORDER BY id")) {
        rows.push_back(row.values().at(0).textValue().value_or(""));
    }
    return rows;
}

// The descriptors of this process open on `root` or anything below it.
std::size_t descriptorsInside(const std::string& root) {
    std::size_t open = 0;
    std::error_code ignored;
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const std::string target = std::filesystem::read_symlink(link.path(), ignored).string();
        if (target == root || target.starts_with(root + "/")) {
            ++open;
        }
    }
    return open;
}

// The system calls a walk in a test uses.
using CallsTable = std::shared_ptr<const platform::SystemCalls>;

// What a walk wrote into an index of its own.
struct Walked {
    ScanSummary summary;
    std::vector<std::string> rows;
};

// Walks `request` with `helpers` threads reading ahead, `diskHelpers` in all while their reads
// wait for the disk; no helper may leave a folder below `root` open once it returns.
Walked walkWith(const ScanRequest& request, const CallsTable& calls, std::size_t helpers,
                const std::string& root, ScanBackend backend = ScanBackend::bulk,
                std::size_t diskHelpers = 0) {
    const ScanClocks clocks;
    const std::function<bool()> notCancelled;
    const std::function<void(ScanProgress)> noProgress;
    TemporaryFolder data;
    StorageIndex index{AppPaths(data.path())};
    const ScanWalk::Settings settings{
        backend, PrivateSizeMode::whenShared, calls, clocks, helpers, diskHelpers};
    ScanWalk walk(index, request, settings, notCancelled, noProgress);
    Walked walked{walk.run(), {}};
    walked.rows = everyRow(*index.db());
    EXPECT_EQ(descriptorsInside(root), 0U) << helpers << " helpers";
    return walked;
}

// Whether `body` holds in a child whose soft limit of descriptors is `descriptors`, given the
// calls of a walk that may not raise it: in a child, so that the lowered limit stays there.
bool holdsWithFewDescriptors(rlim_t descriptors,
                             const std::function<bool(const CallsTable&)>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        platform::SystemCalls calls = platform::SystemCalls::real();
        calls.setrlimit = [](int, const struct rlimit*) { return 0; };
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = descriptors;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::_exit(body(std::make_shared<const platform::SystemCalls>(calls)) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ScanReadAhead, WalksWithAndWithoutHelpersWriteTheSameRowsAndSummary) {
    struct Case {
        ScanBackend backend;
        std::int64_t maxDepth;
        std::int64_t minIndexedFileSize;
        bool slowInner;
    };
    const Case cases[] = {
        {ScanBackend::bulk, 256, 0, false},
        {ScanBackend::bulk, 4, 4096, false},
        {ScanBackend::stat, 256, 0, false},
        {ScanBackend::bulk, 256, 0, true},
    };
    TemporaryFolder tree;
    makeTree(tree);
    testing::writeBackFiles(tree.path());
    const std::string root = std::filesystem::canonical(tree.path()).string();

    for (const Case& c : cases) {
        const auto calls =
            std::make_shared<const platform::SystemCalls>(refusingCalls(c.slowInner));
        const ScanRequest request =
            requestFor({root}, c.minIndexedFileSize, {root + "/skip"}, c.maxDepth);
        std::vector<std::vector<std::string>> rows;
        std::vector<ScanSummary> summaries;
        for (const std::size_t helpers : {std::size_t{0}, std::size_t{4}}) {
            Walked walked = walkWith(request, calls, helpers, root, c.backend);
            summaries.push_back(walked.summary);
            rows.push_back(std::move(walked.rows));
        }
        const std::string label = std::string(rawValue(c.backend)) + " depth " +
                                  std::to_string(c.maxDepth) + (c.slowInner ? " slow" : "");
        EXPECT_GT(rows[0].size(), 600U) << label;
        EXPECT_EQ(rows[0], rows[1]) << label;
        EXPECT_EQ(summaries[0].itemsScanned, summaries[1].itemsScanned) << label;
        EXPECT_EQ(summaries[0].rowsIndexed, summaries[1].rowsIndexed) << label;
        EXPECT_EQ(summaries[0].deniedPaths, summaries[1].deniedPaths) << label;
        EXPECT_EQ(summaries[0].deniedDirectories, summaries[1].deniedDirectories) << label;
        EXPECT_EQ(summaries[0].logicalBytes, summaries[1].logicalBytes) << label;
        EXPECT_EQ(summaries[0].allocatedBytes, summaries[1].allocatedBytes) << label;
        EXPECT_FALSE(summaries[1].deniedPaths.empty()) << label;
    }
}

// While the helpers' reads wait for the disk, as on a cold cache, the helpers beyond the usual
// ones read beside them, and only then; the rows are those of a walk alone either way. The
// disk is told by the blocks each thread has read, as the kernel counts them.
TEST(ScanReadAhead, MoreHelpersReadOnlyWhileTheReadsWaitForTheDisk) {
    TemporaryFolder tree;
    makeTree(tree);
    testing::writeBackFiles(tree.path());
    const std::string root = std::filesystem::canonical(tree.path()).string();
    const ScanRequest request = requestFor({root}, 0, {root + "/skip"});
    const Walked alone = walkWith(request, platform::SystemCalls::shared(), 0, root);
    constexpr std::size_t helpers = 2;
    for (const bool cold : {false, true}) {
        struct Openers {
            std::mutex lock;
            std::set<std::thread::id> threads;
        };
        const auto openers = std::make_shared<Openers>();
        platform::SystemCalls calls = platform::SystemCalls::real();
        // Opening a folder takes a little while, as on a disk, so that there is work to share.
        calls.openat = [openers, real = calls.openat](int dirFD, const char* name, int flags) {
            if ((flags & O_DIRECTORY) != 0) {
                {
                    const std::lock_guard<std::mutex> guard(openers->lock);
                    openers->threads.insert(std::this_thread::get_id());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            return real(dirFD, name, flags);
        };
        // Cold, every thread has read more blocks each time it asks.
        calls.getrusage =
            [cold, blocks = std::make_shared<std::atomic<long>>(0)](int, struct rusage* out) {
                *out = {};
                out->ru_inblock = cold ? ++*blocks : 0;
                return 0;
            };
        const Walked walked =
            walkWith(request, std::make_shared<const platform::SystemCalls>(calls), helpers, root,
                     ScanBackend::bulk, 3 * helpers);
        EXPECT_EQ(walked.rows, alone.rows) << (cold ? "cold" : "warm");
        // The walk's own thread opens folders too.
        if (cold) {
            EXPECT_GT(openers->threads.size(), helpers + 1);
        } else {
            EXPECT_LE(openers->threads.size(), helpers + 1);
        }
    }
}

// Helpers that walk subtrees whole stop at their bounds (names listed, rows held, folders
// open) and hand over what they read piece by piece; the files with several links inside the
// pieces count where a walk of its own would count them, whichever piece holds which name.
TEST(ScanReadAhead, SubtreesPastTheBoundsOfASealedOneWriteTheSameRows) {
    TemporaryFolder tree;
    // A chain deeper than a helper keeps open, with a file and a link to the next one at
    // every level.
    std::string chain = "chain";
    for (std::size_t level = 0; level < ReadAhead::sealedDepth + 4; ++level) {
        chain += "/c" + std::to_string(level);
        tree.makeFolder(chain + "/side");
        tree.writeFile(chain + "/file", 3000 + level);
        tree.writeFile(chain + "/side/small", level);
    }
    // A folder of more names than a sealed subtree lists, with subfolders before and after.
    tree.makeFolder("crowd");
    for (std::int64_t k = 0; k < ReadAhead::sealedNames + 200; ++k) {
        tree.writeFile("crowd/f" + std::to_string(k), static_cast<std::size_t>(k % 7000));
    }
    for (int k = 0; k < 40; ++k) {
        tree.makeFolder("crowd/sub" + std::to_string(k) + "/below");
        tree.writeFile("crowd/sub" + std::to_string(k) + "/below/file", 5000);
    }
    // Many small subtrees beside them, more rows than a sealed subtree holds in all.
    for (int k = 0; k < 300; ++k) {
        const std::string folder = "many/m" + std::to_string(k);
        for (int j = 0; j < 9; ++j) {
            const std::string inner = folder + "/n" + std::to_string(j % 3);
            tree.makeFolder(inner);
            tree.writeFile(inner + "/x" + std::to_string(j), static_cast<std::size_t>(100 * j));
        }
    }
    // Names of one file in different pieces: its blocks count once, at the first name met.
    std::string level = "chain";
    for (std::size_t k = 0; k < ReadAhead::sealedDepth + 3; ++k) {
        level += "/c" + std::to_string(k);
        std::filesystem::create_hard_link(tree / (level + "/c" + std::to_string(k + 1) + "/file"),
                                          tree / (level + "/next"));
    }
    for (const char* name : {"crowd/f9", "crowd/sub39/below/file", "many/m299/n2/x8"}) {
        std::filesystem::create_hard_link(tree / "chain/c0/file",
                                          tree / (std::string(name) + ".link"));
    }
    for (int k = 0; k < 300; k += 7) {
        std::filesystem::create_hard_link(tree / ("many/m" + std::to_string(k) + "/n0/x3"),
                                          tree / ("many/m" + std::to_string(k + 1) + "/n1/link"));
    }
    testing::writeBackFiles(tree.path());
    const std::string root = std::filesystem::canonical(tree.path()).string();
    const auto calls = std::make_shared<const platform::SystemCalls>(platform::SystemCalls::real());

    for (const std::int64_t minIndexedFileSize : {std::int64_t{0}, std::int64_t{4096}}) {
        const ScanRequest request = requestFor({root}, minIndexedFileSize);
        std::vector<std::vector<std::string>> rows;
        std::vector<ScanSummary> summaries;
        for (const std::size_t helpers : {std::size_t{0}, std::size_t{4}}) {
            Walked walked = walkWith(request, calls, helpers, root);
            summaries.push_back(walked.summary);
            rows.push_back(std::move(walked.rows));
        }
        const std::string label = "rows from " + std::to_string(minIndexedFileSize) + " bytes";
        EXPECT_GT(rows[0].size(), 1000U) << label;
        EXPECT_EQ(rows[0], rows[1]) << label;
        EXPECT_EQ(summaries[0].itemsScanned, summaries[1].itemsScanned) << label;
        EXPECT_EQ(summaries[0].rowsIndexed, summaries[1].rowsIndexed) << label;
        EXPECT_EQ(summaries[0].allocatedBytes, summaries[1].allocatedBytes) << label;
    }
}

// A folder of more names than the reader hands over at once is filed part by part, by the
// walk itself even where helpers read ahead: nothing is lost or counted twice, and its
// subfolders, met in any part, are entered.
TEST(ScanReadAhead, AFolderOfMoreNamesThanAPartIsWalkedWhole) {
    TemporaryFolder tree;
    const std::size_t files = DirectoryReader::partSize + 300;
    std::int64_t expectedBytes = 0;
    {
        tree.makeFolder("big");
        const std::filesystem::path big = tree.path() / "big";
        for (std::size_t k = 0; k < files; ++k) {
            const std::filesystem::path file = big / ("message-" + std::to_string(k));
            std::ofstream(file) << (k % 500 == 0 ? std::string(5000, 'x') : std::string());
        }
        for (const char* sub : {"cur", "new", "tmp"}) {
            std::filesystem::create_directory(big / sub);
            std::ofstream(big / sub / "inside") << std::string(4096, 'y');
        }
        for (const auto& item : std::filesystem::recursive_directory_iterator(tree.path())) {
            if (item.is_regular_file()) {
                struct stat status {};
                ASSERT_EQ(::lstat(item.path().c_str(), &status), 0);
                expectedBytes += static_cast<std::int64_t>(status.st_blocks) * 512;
            }
        }
    }
    const std::string root = std::filesystem::canonical(tree.path()).string();
    const ScanRequest request = requestFor({root}, 0, {}, 256);
    std::vector<std::vector<std::string>> rows;
    for (const std::size_t helpers : {std::size_t{0}, std::size_t{4}}) {
        Walked walked = walkWith(request, platform::SystemCalls::shared(), helpers, root);
        const ScanSummary& summary = walked.summary;
        // The files, "big" and its three folders with a file each.
        EXPECT_EQ(summary.itemsScanned, static_cast<std::int64_t>(files + 1 + 3 * 2))
            << helpers << " helpers";
        EXPECT_EQ(summary.allocatedBytes, expectedBytes) << helpers << " helpers";
        EXPECT_TRUE(summary.deniedPaths.empty());
        rows.push_back(std::move(walked.rows));
    }
    EXPECT_EQ(rows[0].size(), files + 1 + 3 * 2 + 1);
    EXPECT_EQ(rows[0], rows[1]);
}

// A helper that meets more entries for the walk than it may file ahead stops between two
// fills and parks what it filed; the walk reads the listing on from there. Every name is then
// listed once, by two threads for such a folder, and the rows are those of a walk alone,
// with the subfolders and the names of linked files on both sides of where the helper stopped.
TEST(ScanReadAhead, AWideFolderAHelperBeganIsReadOnByTheWalkFromWhereItStopped) {
    TemporaryFolder tree;
    constexpr int wideFolders = 6;
    constexpr int files = 3000;
    // Half of them inside a folder of their own, which a helper reads ahead as a whole subtree;
    // the last one without subfolders, so that none is listed before the helper stops.
    const auto wideFolder = [](int w) {
        return w % 2 == 0 ? "w" + std::to_string(w) : "p" + std::to_string(w) + "/w";
    };
    for (int w = 0; w < wideFolders; ++w) {
        const std::string wide = wideFolder(w);
        tree.makeFolder(wide);
        for (int k = 0; k < files; ++k) {
            const std::string name = wide + "/m" + std::to_string(k);
            if (k % 400 == 3 && w + 1 < wideFolders) {
                tree.makeFolder(name);
                tree.writeFile(name + "/inside", 5000);
            } else {
                tree.writeFile(name, static_cast<std::size_t>(k % 9) * 700);
            }
        }
    }
    tree.writeFile("shared", 9000);
    for (int w = 0; w < wideFolders; ++w) {
        for (int k = 0; k < files; k += 250) {
            std::filesystem::create_hard_link(tree / "shared",
                                              tree / (wideFolder(w) + "/l" + std::to_string(k)));
        }
    }
    testing::writeBackFiles(tree.path());
    const std::string root = std::filesystem::canonical(tree.path()).string();

    // Fills of a few dozen names, each a little slow, so that the helpers start on the wide
    // folders the walk hands over while it reads the first one itself, and stop after many fills.
    std::mutex lock;
    std::map<std::string, std::set<std::thread::id>> listers;
    std::map<std::string, long> listed;
    platform::SystemCalls calls = platform::SystemCalls::real();
    calls.getdents64 = [&, real = calls.getdents64](int fd, void* buffer, size_t) -> ssize_t {
        const std::string path = pathOfDescriptor(fd);
        const std::filesystem::path folder(path);
        const bool wide = folder.filename().string()[0] == 'w';
        if (!wide) {
            return real(fd, buffer, DirectoryReader::bufferSize);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const ssize_t filled = real(fd, buffer, 2048);
        if (filled > 0) {
            const std::lock_guard<std::mutex> held(lock);
            listers[path].insert(std::this_thread::get_id());
            listed[path] += filled;
        }
        return filled;
    };
    const auto table = std::make_shared<const platform::SystemCalls>(calls);

    for (const std::int64_t minIndexedFileSize : {std::int64_t{0}, std::int64_t{4096}}) {
        SCOPED_TRACE("rows from " + std::to_string(minIndexedFileSize) + " bytes");
        const ScanRequest request = requestFor({root}, minIndexedFileSize);
        std::vector<std::vector<std::string>> rows;
        std::vector<ScanSummary> summaries;
        std::vector<std::map<std::string, long>> bytesListed;
        std::size_t listedByTwo = 0;
        for (const std::size_t helpers : {std::size_t{0}, std::size_t{4}}) {
            listers.clear();
            listed.clear();
            Walked walked = walkWith(request, table, helpers, root);
            summaries.push_back(walked.summary);
            rows.push_back(std::move(walked.rows));
            bytesListed.push_back(listed);
            listedByTwo = static_cast<std::size_t>(
                std::count_if(listers.begin(), listers.end(),
                              [](const auto& folder) { return folder.second.size() >= 2; }));
        }
        EXPECT_EQ(bytesListed[0].size(), static_cast<std::size_t>(wideFolders));
        EXPECT_EQ(bytesListed[0], bytesListed[1]) << "a wide folder was listed more than once";
        if (minIndexedFileSize == 0) {
            // More rows than a helper files ahead: the walk reads on every folder a helper began.
            EXPECT_GE(listedByTwo, 1U);
        }
        EXPECT_GT(rows[0].size(), static_cast<std::size_t>(wideFolders * 15));
        EXPECT_EQ(rows[0], rows[1]);
        EXPECT_EQ(summaries[0].itemsScanned, summaries[1].itemsScanned);
        EXPECT_EQ(summaries[0].rowsIndexed, summaries[1].rowsIndexed);
        EXPECT_EQ(summaries[0].allocatedBytes, summaries[1].allocatedBytes);
        EXPECT_TRUE(summaries[1].deniedPaths.empty());
    }
}

TEST(ScanReadAhead, AFewDescriptorsLeftMarkNoFolderDeniedOrIncomplete) {
    TemporaryFolder tree;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            for (int k = 0; k < 12; ++k) {
                const std::string folder =
                    "f" + std::to_string(i) + "/g" + std::to_string(j) + "/h" + std::to_string(k);
                tree.makeFolder(folder);
                tree.writeFile(folder + "/file", 10);
            }
        }
    }
    const std::string root = std::filesystem::canonical(tree.path()).string();
    TemporaryFolder data;
    EXPECT_TRUE(holdsWithFewDescriptors(64, [&](const CallsTable& calls) {
        StorageIndex index{AppPaths(data.path())};
        const ScanClocks clocks;
        const ScanWalk::Settings settings{ScanBackend::bulk, PrivateSizeMode::whenShared, calls,
                                          clocks, 4};
        const std::function<bool()> notCancelled;
        const std::function<void(ScanProgress)> noProgress;
        const ScanRequest request = requestFor({root});
        ScanWalk walk(index, request, settings, notCancelled, noProgress);
        const ScanSummary summary = walk.run();
        const std::int64_t flagged = index.count(ItemFlags::denied) +
                                     index.count(ItemFlags::incomplete) + summary.deniedDirectories;
        return index.itemCount() == 2 * 1200 + 111 && flagged == 0;
    }));
}

// With few descriptors the helpers hold a few folders at a time, sealed subtrees among them,
// keep fewer folders open while they walk one, and put back in the queue what lies far ahead
// to make room: the walk still writes the rows it writes alone.
TEST(ScanReadAhead, AFewDescriptorsLeftWriteTheRowsOfAWalkAlone) {
    TemporaryFolder tree;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 40; ++j) {
            for (int k = 0; k < 4; ++k) {
                const std::string folder =
                    "f" + std::to_string(i) + "/g" + std::to_string(j) + "/h" + std::to_string(k);
                tree.makeFolder(folder + "/leaf");
                tree.writeFile(folder + "/file", static_cast<std::size_t>(100 * k));
            }
        }
    }
    for (int i = 0; i < 6; ++i) {
        std::filesystem::create_hard_link(tree / ("f" + std::to_string(i) + "/g7/h1/file"),
                                          tree / ("f" + std::to_string(5 - i) + "/g30/link"));
    }
    testing::writeBackFiles(tree.path());
    const std::string root = std::filesystem::canonical(tree.path()).string();
    TemporaryFolder data;
    EXPECT_TRUE(holdsWithFewDescriptors(96, [&](const CallsTable& calls) {
        const ScanClocks clocks;
        const std::function<bool()> notCancelled;
        const std::function<void(ScanProgress)> noProgress;
        const ScanRequest request = requestFor({root}, 0);
        std::vector<std::vector<std::string>> rows;
        for (const std::size_t helpers : {std::size_t{0}, std::size_t{4}, std::size_t{4}}) {
            StorageIndex index{AppPaths(data.path() / std::to_string(rows.size()))};
            const ScanWalk::Settings settings{ScanBackend::bulk, PrivateSizeMode::whenShared, calls,
                                              clocks, helpers};
            ScanWalk walk(index, request, settings, notCancelled, noProgress);
            walk.run();
            rows.push_back(everyRow(*index.db()));
        }
        return rows[0].size() > 2000 && rows[0] == rows[1] && rows[0] == rows[2];
    }));
}

// A walk that skips folders takes the one it asks for, whatever stage the folders before
// it are in: queued, being read (listing is slowed so that helpers are caught in the middle)
// or parked. What it passed is freed, by the helper that was reading it when it was, and no
// descriptor below the tree stays open.
// The walk also gives back the lists it is done with, still holding a folder's names, for
// the helpers to read later folders into.
TEST(ScanReadAhead, AWalkThatPassesFoldersStillBeingReadTakesTheOneItAsksFor) {
    TemporaryFolder tree;
    constexpr int folders = 120;
    for (int i = 0; i < folders; ++i) {
        tree.makeFolder("f" + std::to_string(i) + "/below");
    }
    platform::SystemCalls slow = platform::SystemCalls::real();
    slow.getdents64 = [real = slow.getdents64](int fd, void* buffer, size_t size) -> ssize_t {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return real(fd, buffer, size);
    };
    const auto calls = std::make_shared<const platform::SystemCalls>(std::move(slow));
    const std::vector<int> asked = {0, 1, 37, 38, 90, folders - 1};
    for (int round = 0; round < 20; ++round) {
        {
            ReadAhead readAhead(4, ScanBackend::bulk, PrivateSizeMode::never, calls,
                                [](const RawEntry&, const std::string&, std::int64_t,
                                   std::int64_t) { return true; });
            const auto root = std::make_shared<const platform::FileDescriptor>(
                ::open(tree.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(*root);
            std::vector<ReadAhead::Child> children;
            for (int i = 0; i < folders; ++i) {
                const std::string name = "f" + std::to_string(i);
                ReadAhead::Child child{ReadAhead::Order(), tree / name, name, 1};
                child.order.push_back(static_cast<std::uint32_t>(i));
                children.push_back(std::move(child));
            }
            readAhead.request(root, 0, children);
            for (const int position : asked) {
                RawEntry stale;
                stale.name = "stale";
                std::vector<RawEntry> used(3, stale);
                readAhead.recycle(used);
                EXPECT_TRUE(used.empty());
                ReadAhead::Order order;
                order.push_back(static_cast<std::uint32_t>(position));
                const std::optional<ReadAhead::Folder> folder = readAhead.take(order);
                if (!folder) {
                    continue; // not started yet: the walk reads it itself
                }
                struct stat expected {};
                ASSERT_EQ(::stat((tree / ("f" + std::to_string(position))).c_str(), &expected), 0);
                EXPECT_EQ(folder->status.st_ino, expected.st_ino) << "round " << round;
                ASSERT_EQ(folder->entries.size(), 1U);
                EXPECT_EQ(folder->entries.front().name, "below");
            }
        }
        EXPECT_EQ(descriptorsInside(tree.string()), 0U) << "round " << round;
    }
}

// A helper that walks a subtree whole and runs past its bounds queues the subfolders it did
// not enter; helpers that had found nothing to read wake up for them, rather than leave them
// all to that one helper while the walk is busy elsewhere.
TEST(ScanReadAhead, FoldersQueuedPastAWholeSubtreeWakeTheHelpersWaitingForWork) {
    TemporaryFolder tree;
    constexpr std::size_t folders = ReadAhead::sealedNames + 100;
    for (std::size_t i = 0; i < folders; ++i) {
        tree.makeFolder("top/s" + std::to_string(i));
    }
    const std::string top = std::filesystem::canonical(tree / "top").string();
    std::mutex lock;
    std::set<std::thread::id> readers;
    std::size_t read = 0;
    platform::SystemCalls calls = platform::SystemCalls::real();
    // Each of those folders takes a little while to list, as on a busy disk, so that one
    // helper alone could not read them all before the others are woken.
    calls.getdents64 = [&, real = calls.getdents64](int fd, void* buffer, size_t size) {
        const ssize_t got = real(fd, buffer, size);
        if (std::filesystem::path(pathOfDescriptor(fd)).parent_path() == top && got > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::lock_guard<std::mutex> held(lock);
            readers.insert(std::this_thread::get_id());
            ++read;
        }
        return got;
    };

    class EveryNameCounts : public HardLinkCounting {
        bool countsHere(const RawEntry&, const std::string&) override { return true; }
    } counting;
    const FolderAccounting accounting(1 << 20, Date(), counting);
    {
        ReadAhead readAhead(
            4, ScanBackend::bulk, PrivateSizeMode::never,
            std::make_shared<const platform::SystemCalls>(std::move(calls)),
            [](const RawEntry&, const std::string&, std::int64_t, std::int64_t) { return true; },
            &accounting);
        const auto root = std::make_shared<const platform::FileDescriptor>(
            ::open(tree.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(*root);
        std::vector<ReadAhead::Child> children{
            ReadAhead::Child{ReadAhead::Order(), top, "top", 1, true}};
        children.front().order.push_back(0);
        readAhead.request(root, 0, children);
        // The walk takes nothing meanwhile: the helpers read ahead until every folder is read.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            {
                const std::lock_guard<std::mutex> held(lock);
                if (read >= folders || std::chrono::steady_clock::now() > deadline) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ(read, folders);
    EXPECT_GE(readers.size(), 2U) << "read by one helper alone";
    EXPECT_EQ(descriptorsInside(tree.string()), 0U);
}

// A wide listing's names are examined in slices by the helpers beside the reader that listed
// it, and the reader gets exactly what it would have examined alone, in the same order: every
// kind of entry, a name that vanished after the listing, and, where the file system refuses
// the file flags from some file on, the listing read again without them.
TEST(ScanReadAhead, AWideListingIsExaminedBySeveralHelpersAsOneReaderWouldExamineIt) {
    TemporaryFolder tree;
    constexpr int names = 3000;
    tree.makeFolder("wide");
    for (int i = 0; i < names; ++i) {
        const std::string name = "wide/f" + std::to_string(i);
        if (i % 500 == 7) {
            tree.makeFolder(name);
        } else {
            tree.writeFile(name, static_cast<std::size_t>(i % 7) * 1000);
        }
    }
    std::filesystem::create_hard_link(tree / "wide/f1", tree / "wide/f1-link");
    std::filesystem::create_symlink("f2", tree / "wide/f2-link");
    const std::string wide = std::filesystem::canonical(tree / "wide").string();

    std::mutex lock;
    std::condition_variable joined;
    std::set<std::thread::id> examiners;
    // With `waitForAnother`, the first thread to examine a name waits until a second one
    // does, so that a machine too busy to wake a helper at once cannot hide one that never
    // comes.
    const auto callsWith = [&](bool refuseFlags, bool waitForAnother) {
        platform::SystemCalls calls = platform::SystemCalls::real();
        calls.statx = [&, refuseFlags, waitForAnother](int dirFD, const char* name, int flags,
                                                       unsigned mask, struct statx* out) {
            if (std::string_view(name) == "f2500") {
                errno = ENOENT;
                return -1;
            }
            const int result = ::statx(dirFD, name, flags, mask, out);
            if (refuseFlags) {
                out->stx_attributes = 0;
                out->stx_attributes_mask = 0;
            }
            std::unique_lock<std::mutex> held(lock);
            examiners.insert(std::this_thread::get_id());
            joined.notify_all();
            if (waitForAnother) {
                joined.wait_for(held, std::chrono::seconds(10),
                                [&] { return examiners.size() >= 2; });
            }
            return result;
        };
        // Past the first 1,500 files their flags are refused, as where a volume mounted
        // below stops answering: some slice after the first meets the refusal.
        calls.getInodeFlags = [asked = std::make_shared<std::atomic<int>>(0)](int, int* flags) {
            if (asked->fetch_add(1) >= 1500) {
                errno = ENOTSUP;
                return -1;
            }
            *flags = 0;
            return 0;
        };
        return calls;
    };
    for (const bool refuseFlags : {false, true}) {
        SCOPED_TRACE(refuseFlags ? "flags refused" : "flags known");
        DirectoryReader alone(ScanBackend::bulk, PrivateSizeMode::whenShared,
                              callsWith(refuseFlags, false));
        std::vector<RawEntry> expected;
        ASSERT_EQ(alone.read(platform::FileDescriptor(
                                 ::open(wide.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                                 .get(),
                             expected),
                  0);
        EXPECT_EQ(alone.extendedSupported(), !refuseFlags);

        const auto calls =
            std::make_shared<const platform::SystemCalls>(callsWith(refuseFlags, true));
        ReadAhead readAhead(
            4, ScanBackend::bulk, PrivateSizeMode::whenShared, calls,
            [](const RawEntry&, const std::string&, std::int64_t, std::int64_t) { return true; });
        DirectoryReader reader(ScanBackend::bulk, PrivateSizeMode::whenShared, calls);
        reader.setShare(readAhead.share());
        {
            const std::lock_guard<std::mutex> held(lock);
            examiners.clear();
        }
        const platform::FileDescriptor fd(::open(wide.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<RawEntry> entries;
        ASSERT_EQ(reader.read(fd.get(), entries), 0);
        EXPECT_EQ(reader.extendedSupported(), alone.extendedSupported());
        EXPECT_EQ(entries.size(), static_cast<std::size_t>(names + 2));
        EXPECT_TRUE(entries == expected);
        EXPECT_GE(examiners.size(), 2U) << "examined by one thread alone";
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const RawEntry& entry) { return entry.error == ENOENT; }),
                  1);
    }
}

// Helpers beyond the processors a scan may run on only take turns: three for every four
// processors, the rest left to the walk and the index writer, never more than eight, and
// none when the walk has a single processor. Other work on the machine does not take them
// away: a cold walk waits for the disk, not for a processor. While the reads wait for the
// disk, three for every processor read, never more than 24.
TEST(ScanReadAhead, HelpersFollowTheProcessorsTheScanMayUse) {
    const struct {
        std::size_t allowed;
        std::size_t helpers;
        std::size_t onDisk;
    } cases[] = {{8, 6, 24}, {11, 8, 24}, {16, 8, 24}, {4, 3, 12}, {3, 2, 9}, {2, 1, 6}, {1, 0, 0}};
    for (const auto& entry : cases) {
        EXPECT_EQ(ScanWalk::readAheadThreadsFor(entry.allowed), entry.helpers)
            << entry.allowed << " processors";
        EXPECT_EQ(ScanWalk::diskReadAheadThreadsFor(entry.allowed), entry.onDisk)
            << entry.allowed << " processors";
    }
}

// The processors counted are those this process may run on: a narrowed affinity bounds
// the helpers whatever else runs.
TEST(ScanReadAhead, HelpersFollowTheProcessorsTheScanMayRunOn) {
    cpu_set_t initial;
    CPU_ZERO(&initial);
    ASSERT_EQ(::sched_getaffinity(0, sizeof initial, &initial), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &initial)) {
            allowed.push_back(cpu);
        }
    }
    EXPECT_EQ(ScanWalk::defaultReadAheadThreads(), ScanWalk::readAheadThreadsFor(allowed.size()));
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        if (count > allowed.size()) {
            continue;
        }
        // In a child, so that the other tests keep every processor.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            cpu_set_t narrowed;
            CPU_ZERO(&narrowed);
            for (std::size_t k = 0; k < count; ++k) {
                CPU_SET(allowed[k], &narrowed);
            }
            const bool set = ::sched_setaffinity(0, sizeof narrowed, &narrowed) == 0;
            ::_exit(set && ScanWalk::defaultReadAheadThreads() ==
                                ScanWalk::readAheadThreadsFor(count)
                        ? 0
                        : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << count << " processors";
    }
}

} // namespace
} // namespace orvane
