#include "KestrinSession.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// A FIFO planted where a lock file belongs.
void plantFIFO(const std::string& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

std::string sentenceFor(const std::string& lockFile) {
    return "The lock file " + lockFile +
           " is a FIFO (named pipe), not a regular file, so Kestrin did not use it and changed "
           "nothing. Move it out of the way, then try again.";
}

// A FIFO at the index's scan lock never holds a command up: what only reads answers, and a
// scan, which needs the lock, says what stands there.
TEST(LockFileCommand, AFIFOAtTheScanLockIsNamedAndWaitedOnByNothing) {
    const KestrinSession session;
    session.writeFile(session.home() + "/notes.txt", "notes");
    ASSERT_EQ(session.run({"scan"}).status, 0);
    const std::string lock = session.dataFolder() + "/storage-index.sqlite-scanlock";
    plantFIFO(lock);

    const auto status = session.run({"status"});
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_NE(status.json()["scan"], nullptr) << status.out;
    const auto listed = session.run({"cleanup", "list"});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;

    const auto scanned = session.run({"scan"});
    EXPECT_EQ(scanned.status, 1) << scanned.out << scanned.err;
    EXPECT_NE((scanned.out + scanned.err).find(sentenceFor(lock)), std::string::npos)
        << scanned.out << scanned.err;
    struct stat status_ {};
    ASSERT_EQ(::lstat(lock.c_str(), &status_), 0);
    EXPECT_TRUE(S_ISFIFO(status_.st_mode)) << "what stands there is left alone";
}

// The same at the quarantine's lock: nothing is moved, and the sentence names the file.
TEST(LockFileCommand, AFIFOAtTheQuarantineLockStopsARemovalWithItsName) {
    const KestrinSession session;
    const std::string file = session.home() + "/notes.txt";
    session.writeFile(file, "notes");
    ASSERT_EQ(session.run({"status"}).status, 0);
    const std::string lock = session.dataFolder() + "/quarantine.lock";
    plantFIFO(lock);

    const auto removed = session.run({"remove", file, "--confirm"});
    EXPECT_NE(removed.status, 0) << removed.out;
    EXPECT_NE((removed.out + removed.err).find(sentenceFor(lock)), std::string::npos)
        << removed.out << removed.err;
    EXPECT_TRUE(fs::exists(file));
    const auto listed = session.run({"quarantine", "list"});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
}

} // namespace
} // namespace orvane::testing
