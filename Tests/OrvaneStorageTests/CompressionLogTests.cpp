/*
 * Pins the file formats and failure handling of the compression log and of the list of declined
 * files. The log has a main JSON file and a journal beside it: append() adds lines to the journal,
 * load() merges both, and add() and remove() fold the journal into the main file. A file that
 * cannot be understood reads as empty and is kept under the ending .unreadable when the next add()
 * writes. The tests work on real files, some written by hand to imitate damage.
 */
#include "CompressionTestSupport.hpp"
#include "OrvaneStorage/Compression/CompressionDeclines.hpp"
#include "OrvaneStorage/Compression/CompressionLog.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using namespace orvane::testing;
using namespace orvane::testing::compression;

// The default time is the moment that line() spells out as 2023-11-14T22:13:20Z, so records and
// handmade lines agree.
CompressionRecord record(const std::string& path, std::int64_t before, std::int64_t after,
                         double at = 1'700'000'000) {
    return CompressionRecord{.path = path, .before = before, .after = after, .at = Date(at)};
}

// Builds a journal line by hand with plain slashes. The log itself writes them as \/, and both
// forms must read the same.
std::string line(const std::string& path, std::int64_t before) {
    return R"({"after":1,"at":"2023-11-14T22:13:20Z","before":)" + std::to_string(before) +
           R"(,"path":")" + path + "\"}\n";
}

class CompressionLogFiles : public ::testing::Test {
protected:
    bool exists(const std::string& path) const { return std::filesystem::exists(path); }

    // Other users must be able to reach this folder, because one test continues in a child process
    // under another user id. It is declared before log, whose path is built from it.
    TemporaryFolder folder = TemporaryFolder::everyoneReaches();
    CompressionLog log{folder / "data/compressed.json"};
};

TEST_F(CompressionLogFiles, ReadsNothingWhenNeitherFileExists) {
    EXPECT_TRUE(log.load().empty());
    EXPECT_EQ(log.journalPath(), folder / "data/compressed.json.pending");
}

TEST_F(CompressionLogFiles, MergesTheJournalIntoTheMainFile) {
    log.save({record("/h/a", 10, 5), record("/h/b", 20, 5), record("/h/c", 30, 5)});
    // A damaged line costs only itself. The journal holds text that is not JSON, a record without
    // "before", an empty line and a last line cut short, as an interrupted write would leave it.
    writeBytes(log.journalPath(), line("/h/x", 1) + line("/h/b", 2) + "not json\n" +
                                      R"({"after":1,"at":"2023-11-14T22:13:20Z","path":"/h/y"})" +
                                      "\n\n" + line("/h/x", 3) + R"({"after":1,"at":"20)");
    const std::vector<CompressionRecord> merged = log.load();
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const CompressionRecord& r : merged) {
        seen.emplace_back(r.path, r.before);
    }
    // Main records without journal lines first; then each journal path once, its last
    // valid line winning, in order of first appearance.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"/h/a", 10}, {"/h/c", 30}, {"/h/x", 3}, {"/h/b", 2}}));
}

TEST_F(CompressionLogFiles, ReadsTheJournalAloneWithoutAMainFile) {
    std::filesystem::create_directories(folder / "data");
    writeBytes(log.journalPath(), line("/h/x", 1) + line("/h/y", 2) + line("/h/x", 3));
    const std::vector<CompressionRecord> merged = log.load();
    ASSERT_EQ(merged.size(), 2U);
    EXPECT_EQ(merged[0].path, "/h/x");
    // The later line for /h/x supplies the value 3, but the path keeps the place of its first
    // appearance.
    EXPECT_EQ(merged[0].before, 3);
    EXPECT_EQ(merged[0].at, Date(1'700'000'000));
}

// The main file is taken whole or not at all, unlike the journal, where bad lines are skipped one
// by one.
TEST_F(CompressionLogFiles, ReadsAMainFileWithOneBadElementAsEmptyAndKeepsItAside) {
    // A fraction of a second, a missing field, a date given as a number, plain text and a run of
    // zero bytes each make the file unreadable.
    const std::vector<std::string> bad = {
        R"([{"after":1,"at":"2023-11-14T22:13:20.5Z","before":2,"path":"/h/a"}])",
        R"([{"at":"2023-11-14T22:13:20Z","before":2,"path":"/h/a"}])",
        R"([{"after":1,"at":1700000000,"before":2,"path":"/h/a"}])",
        "not json",
        std::string(100, '\0'),
    };
    for (const std::string& text : bad) {
        // Starts each round afresh, so that the .unreadable file of the previous text cannot
        // satisfy the check.
        std::filesystem::remove_all(folder / "data");
        std::filesystem::create_directories(folder / "data");
        writeBytes(log.url(), text);
        EXPECT_TRUE(log.load().empty()) << text;
        // Loading merely reports nothing; adding replaces the main file, so the old bytes must
        // have been put aside by then.
        log.add({record("/h/new", 1, 1)});
        EXPECT_EQ(readBytes(log.url() + ".unreadable"), text);
        EXPECT_EQ(log.load().size(), 1U);
    }
}

TEST_F(CompressionLogFiles, KeepsAMainFileItCannotReadAside) {
    log.save({record("/h/a", 1, 1)});
    const std::string saved = readBytes(log.url());
    // The main file stays private to the current owner while its folder is handed to user 65534.
    // That user can then rename and create files there but cannot read this one. Changing the
    // owner needs the rights of root.
    ASSERT_EQ(::chmod(log.url().c_str(), 0600), 0);
    ASSERT_EQ(::chmod(folder.string().c_str(), 0711), 0);
    ASSERT_EQ(::chown((folder / "data").c_str(), 65534, 65534), 0);
    // The change of user is made in a child, so the test process keeps its own rights for the
    // checks that follow and for the cleanup.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because once the user id is given up the process may no longer
        // change its group. The child leaves through _exit, so it runs no destructors and does not
        // delete the folder it shares with the parent.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        log.add({record("/h/b", 1, 1)});
        ::_exit(log.load().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 1 means that the child loaded the wrong number of records, and 2 that it could not
    // change user.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readBytes(log.url() + ".unreadable"), saved);
}

TEST_F(CompressionLogFiles, WritesTheLogsOwnJSONDialect) {
    log.save({record("/h/a b", 4096, 1024)});
    const std::string text = readBytes(log.url());
    // Slashes are escaped, times are whole seconds in UTC and keys come in alphabetical order.
    // Other readers of the file may depend on these bytes, so they are compared as text.
    EXPECT_NE(text.find(R"("\/h\/a b")"), std::string::npos) << text;
    EXPECT_NE(text.find("\"2023-11-14T22:13:20Z\""), std::string::npos) << text;
    EXPECT_LT(text.find("\"after\""), text.find("\"at\""));
    EXPECT_LT(text.find("\"before\""), text.find("\"path\""));
    EXPECT_NE(text.find('\n'), std::string::npos);

    log.append({record("/h/j", 1, 1)});
    // A journal record takes exactly one line, ended by a newline, since reading goes line by
    // line.
    EXPECT_EQ(readBytes(log.journalPath()),
              R"({"after":1,"at":"2023-11-14T22:13:20Z","before":1,"path":"\/h\/j"})"
              "\n");
}

TEST_F(CompressionLogFiles, PrettyPrintsUpToTwentyThousandRecords) {
    std::vector<CompressionRecord> records;
    for (int i = 0; i < 20'000; ++i) {
        records.push_back(record("/h/" + std::to_string(i), i, 0));
    }
    log.save(records);
    // 20'000 records are still laid out over several lines; one more switches to the compact form
    // without line breaks or spaces. The paths contain no spaces, so the search for one is
    // conclusive.
    EXPECT_NE(readBytes(log.url()).find('\n'), std::string::npos);
    records.push_back(record("/h/last", 1, 0));
    log.save(records);
    const std::string compact = readBytes(log.url());
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_EQ(compact.find(' '), std::string::npos);
    EXPECT_EQ(log.load().size(), 20'001U);
}

TEST_F(CompressionLogFiles, AppendsNothingForNoRecordsAndFoldsTheJournalOnAdd) {
    log.append({});
    EXPECT_FALSE(exists(log.journalPath()));
    log.append({record("/h/a", 1, 1), record("/h/b", 2, 1)});
    log.append({record("/h/a", 3, 1)});
    EXPECT_TRUE(exists(log.journalPath()));
    // Adding nothing still folds the journal: its records move to the main file and the journal
    // goes away.
    log.add({});
    EXPECT_FALSE(exists(log.journalPath()));
    const std::vector<CompressionRecord> folded = log.load();
    ASSERT_EQ(folded.size(), 2U);
    EXPECT_EQ(folded[0].before, 3);
}

TEST_F(CompressionLogFiles, AddReplacesRecordsOfTheSamePathsAndRemoveDropsThem) {
    log.save({record("/h/a", 1, 1), record("/h/b", 2, 1)});
    log.add({record("/h/a", 9, 1), record("/h/c", 3, 1)});
    std::vector<std::string> paths;
    for (const CompressionRecord& r : log.load()) {
        paths.push_back(r.path);
    }
    // /h/a is replaced, not kept in place: the new record goes to the end, behind the untouched
    // /h/b.
    EXPECT_EQ(paths, (std::vector<std::string>{"/h/b", "/h/a", "/h/c"}));

    log.append({record("/h/d", 1, 1)});
    // Removing an unknown path drops no record but folds the journal, so the three saved records
    // and /h/d make 4.
    log.remove({"/h/not-there"});
    EXPECT_FALSE(exists(log.journalPath()));
    EXPECT_EQ(log.load().size(), 4U);
    log.remove({"/h/a", "/h/d"});
    EXPECT_EQ(log.load().size(), 2U);
}

TEST_F(CompressionLogFiles, LeavesTheJournalWhenTheMainFileCannotBeWritten) {
    log.append({record("/h/a", 1, 1)});
    std::filesystem::create_directories(log.url()); // a folder where the file should be
    log.add({record("/h/b", 1, 1)});
    // The journal may go only after the main file is written. Deleting it sooner would lose /h/a
    // here, where the write cannot succeed.
    EXPECT_TRUE(exists(log.journalPath()));
}

TEST_F(CompressionLogFiles, SkipsAJournalThatIsASymbolicLink) {
    std::filesystem::create_directories(folder / "data");
    writeBytes(folder / "elsewhere", "");
    std::filesystem::create_symlink(folder / "elsewhere", log.journalPath());
    log.append({record("/h/a", 1, 1)});
    // The link is not followed, so the file it points to stays empty.
    EXPECT_EQ(readBytes(folder / "elsewhere"), "");
}

TEST_F(CompressionLogFiles, PrunesRecordsOfFilesGoneOrExpanded) {
    writeBytes(folder / "plain", "x");
    log.save({record(folder / "plain", 1, 1), record(folder / "gone", 1, 1)});
    const CompressionLog::Pruned pruned = log.prune();
    // Both records leave the log, but only the file that still exists, now uncompressed, is
    // reported as expanded. The missing one is in neither list.
    EXPECT_TRUE(pruned.kept.empty());
    ASSERT_EQ(pruned.expanded.size(), 1U);
    EXPECT_EQ(pruned.expanded[0].path, folder / "plain");
    EXPECT_TRUE(log.load().empty());
}

TEST_F(CompressionLogFiles, SerialisesOperationsAcrossThreadsAndValues) {
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([this, t] {
            // Each thread has its own log value for the same path, so a lock held inside one
            // object would not do. Adding reads, merges and writes; without a shared lock, threads
            // would overwrite each other and fewer than 4 * 25 = 100 records would remain.
            const CompressionLog other(log.url());
            for (int i = 0; i < 25; ++i) {
                other.add({record("/h/" + std::to_string(t) + "-" + std::to_string(i), 1, 1)});
            }
        });
    }
    // Clearing the vector joins the threads, so all writes are done before the count.
    writers.clear();
    EXPECT_EQ(log.load().size(), 100U);
}

TEST(CompressionDeclinesFile, MergesNewEntriesAndDropsFilesThatAreGone) {
    TemporaryFolder folder;
    const CompressionDeclines declines(folder / "compress-declined.json");
    EXPECT_TRUE(declines.load().empty());
    writeBytes(folder / "a", "x");
    writeBytes(folder / "b", "x");
    declines.add({{folder / "a", {10, 100, "it would shrink by less than 10%"}},
                  {folder / "b", {20, 200, "it would shrink by less than 10%"}}});
    std::filesystem::remove(folder / "b");
    // The second add replaces the entry for a and, while merging, drops b, whose file was deleted
    // in between.
    declines.add(
        {{folder / "a", {11, 101, "the system stores it as it is: it does not shrink enough"}}});
    const auto loaded = declines.load();
    ASSERT_EQ(loaded.size(), 1U);
    EXPECT_EQ(loaded.at(folder / "a"),
              (CompressionDecline{11, 101, "the system stores it as it is: it does not shrink enough"}));
    const std::string text = readBytes(declines.url());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The same dialect as the log: escaped slashes and sorted keys, here always on one line.
    EXPECT_NE(text.find("\\/a\":{\"modified\":101,\"size\":11,\"why\""), std::string::npos) << text;
}

TEST(CompressionLogNames, PathsThatAreNotUTF8ComeBackByteForByte) {
    TemporaryFolder folder;
    CompressionLog log{folder / "compressed.json"};
    // The bytes FF and E9 are not valid UTF-8 where they stand, while JSON text has to be. The
    // names must be encoded on writing and restored exactly, in the main file and in the journal
    // alike, or the records would no longer match their files.
    const std::string bad = folder / "bad\xFF.log";
    log.save({record(bad, 10, 5), record(folder / "good.log", 10, 5)});
    log.append({record(folder / "latin\xE9.log", 3, 1)});
    std::vector<std::string> paths;
    for (const CompressionRecord& r : log.load()) {
        paths.push_back(r.path);
    }
    EXPECT_EQ(paths,
              (std::vector<std::string>{bad, folder / "good.log", folder / "latin\xE9.log"}));

    const CompressionDeclines declines(folder / "compress-declined.json");
    // The file has to exist, because merging drops entries whose files are gone.
    writeBytes(bad, "x");
    declines.add({{bad, {1, 1, "w"}}});
    declines.add({{folder / "latin\xE9.log", {1, 1, "w"}}}); // merging keeps the first
    EXPECT_EQ(declines.load().count(bad), 1U);
}

TEST(CompressionDeclinesFile, ReadsABadFileAsEmptyAndKeepsItAside) {
    TemporaryFolder folder;
    const CompressionDeclines declines(folder / "compress-declined.json");
    // The entry lacks "modified", which makes the whole file unreadable. As with the log, the next
    // add() keeps the old bytes aside and starts anew.
    writeBytes(declines.url(), R"({"/x":{"size":1,"why":"w"}})");
    EXPECT_TRUE(declines.load().empty());
    writeBytes(folder / "a", "x");
    declines.add({{folder / "a", {1, 1, "w"}}});
    EXPECT_EQ(readBytes(declines.url() + ".unreadable"), R"({"/x":{"size":1,"why":"w"}})");
    EXPECT_EQ(declines.load().size(), 1U);
}

} // namespace
} // namespace orvane
