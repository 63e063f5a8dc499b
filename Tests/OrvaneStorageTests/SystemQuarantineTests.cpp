/*
 * Exercises the system quarantine against a temporary folder that stands for the root of a
 * machine. The fixture writes files there, moves them in with quarantine() and then compares three
 * things that have to agree: the file system, the list read by manifest() and the returned
 * outcome. An item is addressed by its stamp together with its original path, and it lies at the
 * quarantine folder, the stamp and that path joined. Other tests plant manifest or journal files
 * by hand, or end a move half way, to pin down how listing, restoring, purging and recovery treat
 * them.
 */
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemFiles.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::SystemData {
namespace {

using orvane::testing::TemporaryFolder;
using platform::SystemFiles::entryExists;

// Names the same second as movedAt: 1,767,323,045 seconds after the epoch is 2026-01-02 03:04:05
// UTC. The test of the manifest's text relies on the two agreeing.
constexpr std::string_view stamp = "20260102-030405";
const Date movedAt(1'767'323'045);

// Creates the parent folders first, because an ofstream does not. An existing file is truncated,
// so a second call for the same path replaces the content and its size.
void writeBytes(const std::string& path, std::size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
}

// A file that cannot be opened reads as an empty string, so callers compare sizes or text that an
// absent file could not give.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat, so a link would show its own mode and not its target's. The status starts zeroed: if
// the call fails the result is 0, which matches none of the expected modes.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// A scratch system with a log folder and a cache folder, and the quarantine below it.
class SystemQuarantineTest : public ::testing::Test {
protected:
    TemporaryFolder root;
    std::string qroot = quarantineRoot();

    // Takes a path as the system sees it, such as "/var/log/a.log", and drops the leading slash to
    // place the file below the scratch root. The path is returned without the root, the form in
    // which quarantine() expects it.
    std::string put(const std::string& path, std::size_t bytes = 4096) {
        writeBytes(root / path.substr(1), bytes);
        return path;
    }
    std::string folder() const { return root.string() + qroot; }
    // Moves an item that is expected to go in and returns where it now lies. The refusal text is
    // evaluated only when the expectation fails, so std::get<Refusal> is not reached on success;
    // after a failure the empty string lets the test carry on and report more.
    std::string moveIn(const std::string& path, std::string_view batch = stamp) {
        auto outcome = quarantine(path, root.string(), batch, qroot, movedAt);
        EXPECT_TRUE(std::holds_alternative<std::string>(outcome))
            << std::get<Refusal>(outcome).description();
        return std::holds_alternative<std::string>(outcome) ? std::get<std::string>(outcome) : "";
    }
};

TEST_F(SystemQuarantineTest, RootIsTheSystemSupportFolderHere) {
    EXPECT_EQ(qroot, "/var/lib/kestrin/SystemQuarantine");
}

TEST_F(SystemQuarantineTest, ItemsOfOneStampShareItsFolderAndAreListedInOrder) {
    put("/var/log/first.log");
    root.makeFolder("var/cache/toolcache/sub");
    put("/var/cache/toolcache/sub/data", 8192);

    const std::string first = moveIn("/var/log/first.log");
    const std::string second = moveIn("/var/cache/toolcache");

    // The original path is kept whole below the stamp, so two items of one batch with the same
    // file name in different folders cannot collide.
    EXPECT_EQ(first, folder() + "/" + std::string(stamp) + "/var/log/first.log");
    EXPECT_TRUE(entryExists(first));
    EXPECT_FALSE(entryExists(root / "var/log/first.log"));
    EXPECT_TRUE(entryExists(second + "/sub/data"));
    // The top folder and the manifest are readable by everybody, so the list can be shown without
    // root, while the stamp folder and what is below it are open to their owner alone.
    EXPECT_EQ(modeOf(folder()), 0755u);
    EXPECT_EQ(modeOf(folder() + "/" + std::string(stamp)), 0700u);
    EXPECT_EQ(modeOf(folder() + "/" + std::string(stamp) + "/var"), 0700u);
    EXPECT_EQ(modeOf(folder() + "/manifest.json"), 0644u);

    // Entries come back in the order of the moves, not sorted by path: "/var/log/first.log"
    // precedes "/var/cache/toolcache".
    const auto entries = manifest(root.string(), qroot);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].original, "/var/log/first.log");
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[0].bytes, 4096);
    EXPECT_EQ(entries[1].original, "/var/cache/toolcache");
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(entries[1].movedAt, movedAt);
    EXPECT_EQ(entries[1].id(), std::string(stamp) + "/var/cache/toolcache");

    const std::string text = readText(folder() + "/manifest.json");
    // Cuts out the opening bracket and the first object, up to its closing brace. The text is
    // compared exactly, which fixes the key order, the escaped slashes, the UTC time format and
    // the absence of spaces for other readers of the file.
    EXPECT_EQ(text.substr(0, text.find('}') + 1),
              R"([{"bytes":4096,"isDirectory":false,"movedAt":"2026-01-02T03:04:05Z",)"
              R"("original":"\/var\/log\/first.log","stamp":"20260102-030405"})");
}

// Covers three ways for a move to fail: a place that is not allowed, an item that is not there and
// a destination already in use. In each the files and the list must stay as they were.
TEST_F(SystemQuarantineTest, RefusedMissingAndTakenMovesLeaveEverythingAsItWas) {
    put("/var/db/Spotlight-V100/store.db");
    auto refused =
        quarantine("/var/db/Spotlight-V100/store.db", root.string(), stamp, qroot, movedAt);
    ASSERT_TRUE(std::holds_alternative<Refusal>(refused));
    // A refusal for the place comes before any preparation, so not even the quarantine folder has
    // been created.
    EXPECT_FALSE(entryExists(folder()));

    // The parent folder exists, so the absent file itself is the reason for the refusal.
    root.makeFolder("var/log");
    auto missing = quarantine("/var/log/gone.log", root.string(), stamp, qroot, movedAt);
    ASSERT_TRUE(std::holds_alternative<Refusal>(missing));
    EXPECT_EQ(std::get<Refusal>(missing), Refusal::missing());

    // The same original twice under one stamp: the first stays quarantined, the second stays.
    put("/var/log/twice.log", 100);
    const std::string destination = moveIn("/var/log/twice.log");
    // The sizes tell the two files apart: 100 bytes were quarantined and 200 lie at the original
    // place. An overwrite in either direction would show in the size checks below.
    put("/var/log/twice.log", 200);
    auto again = quarantine("/var/log/twice.log", root.string(), stamp, qroot, movedAt);
    ASSERT_TRUE(std::holds_alternative<Refusal>(again));
    EXPECT_EQ(std::get<Refusal>(again).refusalCase(), Refusal::Case::moveFailed);
    EXPECT_EQ(readText(destination).size(), 100u);
    EXPECT_EQ(readText(root / "var/log/twice.log").size(), 200u);
    EXPECT_EQ(manifest(root.string(), qroot).size(), 1u);
}

TEST_F(SystemQuarantineTest, RestorePutsBackOnlyToAFreePlaceWithItsFolder) {
    put("/var/log/a.log");
    put("/var/log/app/b.log");
    put("/var/log/c.log");
    moveIn("/var/log/a.log");
    moveIn("/var/log/app/b.log");
    moveIn("/var/log/c.log");

    EXPECT_EQ(restore(stamp, "/var/log/a.log", root.string(), qroot), std::nullopt);
    EXPECT_TRUE(entryExists(root / "var/log/a.log"));

    // The move took only b.log and left its folder behind, so the folder has to be removed here to
    // reach the refusal. Restoring does not create it again.
    std::filesystem::remove_all(root / "var/log/app");
    EXPECT_EQ(restore(stamp, "/var/log/app/b.log", root.string(), qroot),
              RestoreFailure::parentMissing());

    // Seven bytes mark the newcomer; the quarantined c.log has 4096. The size check shows that the
    // refused restore did not replace it.
    put("/var/log/c.log", 7);
    EXPECT_EQ(restore(stamp, "/var/log/c.log", root.string(), qroot),
              RestoreFailure::originalLocationTaken());
    EXPECT_EQ(readText(root / "var/log/c.log").size(), 7u);

    // The first restore removed the entry of a.log, so a repeat finds nothing. The call after it
    // has a listed path but a stamp one second later, which shows that both parts must match.
    EXPECT_EQ(restore(stamp, "/var/log/a.log", root.string(), qroot),
              RestoreFailure::notInQuarantine());
    EXPECT_EQ(restore("20260102-030406", "/var/log/c.log", root.string(), qroot),
              RestoreFailure::notInQuarantine());
    EXPECT_EQ(manifest(root.string(), qroot).size(), 2u);
}

TEST_F(SystemQuarantineTest, ALinkInPlaceOfTheOriginalsFolderIsNotFollowedBack) {
    put("/var/tmp/shared/b.log");
    moveIn("/var/tmp/shared/b.log");
    // Whoever may write the temporary folder puts a link where the item's folder was.
    std::filesystem::remove_all(root / "var/tmp/shared");
    root.makeFolder("etc/cron.d");
    std::filesystem::create_directory_symlink(root / "etc/cron.d", root / "var/tmp/shared");

    // Following the link would create the file in etc/cron.d. The restore is refused and the entry
    // stays listed, so the item can still be put back once the link is gone.
    EXPECT_EQ(restore(stamp, "/var/tmp/shared/b.log", root.string(), qroot),
              RestoreFailure::notAllowed("a symbolic link is on the way to the item"));
    EXPECT_FALSE(entryExists(root / "etc/cron.d/b.log"));
    EXPECT_EQ(manifest(root.string(), qroot).size(), 1u);
}

TEST_F(SystemQuarantineTest, ForgedEntriesAreNeitherRestoredNorPurged) {
    root.makeFolder(qroot.substr(1));
    // Each entry breaks one rule: a letter in the stamp, ".." in the path, and a place outside
    // those the helper works in.
    const std::vector<QuarantinedEntry> forged = {
        {"2026010a-030405", "/var/log/x.log", 5, false, movedAt},
        {std::string(stamp), "/var/log/../../etc/passwd", 5, false, movedAt},
        {std::string(stamp), "/home/user/file", 5, false, movedAt},
    };
    // The temporary stream is closed at the end of this statement, so the manifest is complete on
    // disk before restore() reads it.
    std::ofstream(folder() + "/manifest.json") << encodeManifest(forged);
    for (const auto& entry : forged) {
        EXPECT_EQ(
            restore(entry.stamp, entry.original, root.string(), qroot),
            RestoreFailure::notAllowed("the original location is not one the helper works in"))
            << entry.original;
    }
    // Purge removes only inside the quarantine, so only the stamp and the form are checked.
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(purge(forged[index].stamp, forged[index].original, root.string(), qroot),
                  (std::variant<std::int64_t, RestoreFailure>(
                      RestoreFailure::notAllowed("not a quarantine entry"))))
            << forged[index].original;
    }
    // Listing does not filter: the forged entries are returned as written, and the checks belong
    // to restore() and purge().
    EXPECT_EQ(manifest(root.string(), qroot), forged);
}

TEST_F(SystemQuarantineTest, PurgeRemovesTheItemItsEmptyFoldersAndItsEntry) {
    put("/var/log/deep/er/only.log", 4096);
    put("/var/log/other.log");
    put("/var/log/vanished.log");
    moveIn("/var/log/deep/er/only.log");
    moveIn("/var/log/other.log", "20260102-030406");
    const std::string vanished = moveIn("/var/log/vanished.log", "20260102-030407");
    // Deletes the item behind the quarantine's back while its entry stays listed.
    std::filesystem::remove(vanished);

    EXPECT_EQ(purge(stamp, "/var/log/deep/er/only.log", root.string(), qroot),
              (std::variant<std::int64_t, RestoreFailure>(std::int64_t{4096})));
    // only.log was the single item of its stamp, so er, deep, log, var and the stamp folder were
    // left empty in turn and went with it.
    EXPECT_FALSE(entryExists(folder() + "/" + std::string(stamp)));
    EXPECT_TRUE(entryExists(folder() + "/20260102-030406/var/log/other.log"));

    // The item no longer exists, so the 4096 can come only from its entry. Purging still succeeds
    // and drops the entry, which would otherwise stay listed for ever.
    EXPECT_EQ(purge("20260102-030407", "/var/log/vanished.log", root.string(), qroot),
              (std::variant<std::int64_t, RestoreFailure>(std::int64_t{4096})));
    ASSERT_EQ(manifest(root.string(), qroot).size(), 1u);
    EXPECT_EQ(purge(stamp, "/var/log/deep/er/only.log", root.string(), qroot),
              (std::variant<std::int64_t, RestoreFailure>(RestoreFailure::notInQuarantine())));
}

TEST_F(SystemQuarantineTest, EmptyingRemovesEverythingAndCountsWhatWasListed) {
    // Emptying a quarantine that was never created gives zero and does not create it.
    EXPECT_EQ(emptyQuarantine(root.string(), qroot), std::int64_t{0});
    EXPECT_FALSE(entryExists(folder()));

    put("/var/log/a.log", 4096);
    put("/var/log/b.log", 8192);
    moveIn("/var/log/a.log");
    moveIn("/var/log/b.log");
    // These 10 bytes have no entry. They are removed with the rest but not counted, so the result
    // is 12,288 and not 12,298.
    writeBytes(folder() + "/unlisted/file", 10);

    EXPECT_EQ(emptyQuarantine(root.string(), qroot), std::int64_t{4096 + 8192});
    EXPECT_FALSE(entryExists(folder()));
    EXPECT_TRUE(manifest(root.string(), qroot).empty());
}

TEST_F(SystemQuarantineTest, ADamagedManifestIsSetAsideNotOverwritten) {
    root.makeFolder(qroot.substr(1));
    std::ofstream(folder() + "/manifest.json") << "[{\"stamp\":";
    // Unreadable text gives an empty list instead of an error. The next move therefore has to set
    // the file aside, or writing the new list would destroy the old one.
    EXPECT_TRUE(manifest(root.string(), qroot).empty());

    put("/var/log/a.log");
    moveIn("/var/log/a.log");
    EXPECT_EQ(manifest(root.string(), qroot).size(), 1u);
    int setAside = 0;
    for (const auto& child : std::filesystem::directory_iterator(folder())) {
        if (child.path().filename().string().starts_with("manifest.json.damaged-")) {
            ++setAside;
            EXPECT_EQ(readText(child.path().string()), "[{\"stamp\":");
        }
    }
    EXPECT_EQ(setAside, 1);
}

// A stamp is eight digits, a dash and six digits with nothing around them. "2026012-0304051" also
// has 15 characters and 14 digits, but its dash is one place early; the trailing line break
// catches a pattern whose end matches before it.
TEST(SystemQuarantineStamp, IsMatchedAsAWhole) {
    for (const auto& [text, valid] : std::vector<std::pair<std::string, bool>>{
             {"20260102-030405", true},
             {"2026012-0304051", false},
             {"20260102-03040a", false},
             {"20260102-030405\n", false},
             {"x20260102-030405", false},
             {"", false},
         }) {
        EXPECT_EQ(isValidStamp(text), valid) << text;
    }
}

TEST(SystemQuarantineManifest, ReadsSlashesWithAndWithoutEscape) {
    const TemporaryFolder root;
    const std::string qroot = "/q";
    root.makeFolder("q");
    std::ofstream(root / "q/manifest.json")
        << R"([{"bytes":1,"isDirectory":true,"movedAt":"2026-01-02T03:04:05Z","original":"/var/log/a","stamp":"20260102-030405"},)"
        << R"({"bytes":2,"isDirectory":false,"movedAt":"2026-01-02T03:04:05Z","original":"\/var\/log\/b","stamp":"20260102-030405"}])";
    const auto entries = manifest(root.string(), qroot);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].original, "/var/log/a");
    EXPECT_EQ(entries[1].original, "/var/log/b");
}

// The mover is killed after the move and before the manifest names the item (here it waits
// for the manifest's lock, which the test holds): at the next start the item is listed again
// and can be put back.
TEST_F(SystemQuarantineTest, AMoveKilledBeforeItsEntryIsRecoveredAtTheNextStart) {
    put("/var/log/killed.log", 300);
    std::filesystem::create_directories(folder());
    // The lock is taken on the quarantine folder itself, so the folder has to exist before it is
    // opened here.
    const platform::FileDescriptor locked(::open(folder().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(locked.get(), LOCK_EX), 0);

    const pid_t mover = ::fork();
    // The child leaves through _exit, so it runs neither the rest of the test nor the destructors
    // of the fixture it shares by copy.
    if (mover == 0) {
        quarantine("/var/log/killed.log", root.string(), stamp, qroot, movedAt);
        ::_exit(0);
    }
    // Wait (boundedly) until the item has left its place, then end the mover there.
    for (int waited = 0; waited < 20'000 && entryExists(root / "var/log/killed.log"); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(mover, SIGKILL);
    int status = 0;
    // Waits until the mover is really gone, so nothing can change the files between the checks
    // below.
    ASSERT_EQ(::waitpid(mover, &status, 0), mover);
    ASSERT_FALSE(entryExists(root / "var/log/killed.log")) << "the mover never moved";
    // Released before the next calls: an flock also blocks a second descriptor of the same
    // process, so a call that takes the lock would wait for this test.
    ASSERT_EQ(::flock(locked.get(), LOCK_UN), 0);
    EXPECT_TRUE(manifest(root.string(), qroot).empty());

    EXPECT_EQ(recoverInterrupted(root.string(), qroot), 1u);
    const auto entries = manifest(root.string(), qroot);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].original, "/var/log/killed.log");
    EXPECT_GT(entries[0].bytes, 0);
    // A second recovery finds nothing to do, so running it at every start does not list the item
    // twice.
    EXPECT_EQ(recoverInterrupted(root.string(), qroot), 0u);
    EXPECT_EQ(restore(stamp, "/var/log/killed.log", root.string(), qroot), std::nullopt);
    EXPECT_EQ(readText(root / "var/log/killed.log").size(), 300u);
}

// A planned move that never happened leaves the item where it was and nothing listed.
TEST_F(SystemQuarantineTest, ARecordOfAMoveThatNeverHappenedIsForgotten) {
    put("/var/log/stays.log");
    const std::string journal = folder() + "/.journal";
    std::filesystem::create_directories(journal);
    std::ofstream(journal + "/planned.json")
        << encodeManifest({{std::string(stamp), "/var/log/stays.log", 0, false, movedAt}});
    // The journal names a move, but no item lies in the quarantine. Recovery counts nothing, lists
    // nothing and clears the record, so it is not looked at again.
    EXPECT_EQ(recoverInterrupted(root.string(), qroot), 0u);
    EXPECT_TRUE(manifest(root.string(), qroot).empty());
    EXPECT_TRUE(entryExists(root / "var/log/stays.log"));
    EXPECT_TRUE(std::filesystem::is_empty(journal));
}

} // namespace
} // namespace orvane::SystemData
