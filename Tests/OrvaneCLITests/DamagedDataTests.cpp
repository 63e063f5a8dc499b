/*
 * Runs the command-line tool against a data folder whose databases have been spoiled, and checks
 * what still works and what the user is told. Each case starts a fresh session, has the tool
 * quarantine one file so that real databases exist, then damages one of them and runs further
 * commands. A damaged index has to be replaced while the quarantine stays usable; a damaged main
 * database has to end in an error with advice. The last test checks the wording of that advice
 * directly, without a session.
 */
#include "KestrinSession.hpp"
#include "OrvaneCLI/DatabaseTrouble.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Looked for on standard error: it has to appear in the run that replaces the index and be gone
// from the next.
const std::string rebuilt = "The storage index was damaged and has been rebuilt; run a scan.";

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
std::string randomBytes(std::size_t count) {
    std::mt19937 generator(20261217);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

// The ways a file in the data folder turns out to be no database.
struct Damage {
    // Also a key: the main database test skips cases by comparing this text, so a renamed entry
    // must be renamed there too.
    std::string name;
    // Expects the file to exist already; halving it, for one, throws when there is nothing to
    // measure.
    std::function<void(const fs::path&)> apply;
};

std::vector<Damage> damages() {
    return {
        {"random bytes",
         [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << randomBytes(40000); }},
        {"half a file",
         [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"a folder",
         [](const fs::path& file) {
             // The file has to go first, since a folder cannot be created over it. The entry
             // inside keeps the folder from being removed as an empty one.
             fs::remove(file);
             fs::create_directories(file / "inside");
         }},
        {"a named pipe",
         [](const fs::path& file) {
             fs::remove(file);
             // A failed assertion here leaves just this lambda; the calling test carries on.
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         }},
        {"a link",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_symlink("/etc/passwd", file);
         }},
    };
}

class DamagedDataTest : public ::testing::Test {
protected:
    // One item in the quarantine, put there by the tool, with the index the run made.
    std::string quarantineAFile(const KestrinSession& session) {
        const std::string file = session.home() + "/notes.txt";
        session.writeFile(file, "notes");
        // The checks are EXPECT because ASSERT needs a function that returns void, and this one
        // returns the path.
        const auto removed = session.run({"remove", file, "--confirm"});
        EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
        EXPECT_TRUE(fs::is_regular_file(index(session)));
        return file;
    }
    static fs::path index(const KestrinSession& session) {
        return session.dataFolder() + "/storage-index.sqlite";
    }
};

// The quarantine commands run before status, while the damage is still in place; status replaces
// the index, so running it earlier would leave them nothing to prove.
TEST_F(DamagedDataTest, ADamagedIndexNeitherLocksOutTheQuarantineNorStopsACommandThatNeedsIt) {
    for (const auto& damage : damages()) {
        SCOPED_TRACE(damage.name);
        const KestrinSession session;
        const std::string file = quarantineAFile(session);
        damage.apply(index(session));

        const auto listed = session.run({"quarantine", "list"});
        ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
        // Must stop the test on failure, as front() below needs an element.
        ASSERT_EQ(listed.json()["items"]->arrayValue()->size(), 1u) << listed.out;
        // The cast drops the fraction: an id of 1 becomes "1", where a floating-point value would
        // print as "1.000000".
        const auto id = std::to_string(
            static_cast<long>(*listed.json()["items"]->arrayValue()->front()["id"]->numberValue()));
        // Runs without --confirm, and the item must still be in the quarantine for the restore by
        // id that follows.
        const auto plan = session.run({"uninstall", "--restore-quarantine"});
        EXPECT_EQ(plan.status, 0) << plan.out << plan.err;
        const auto restored = session.run({"quarantine", "restore", id});
        EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
        EXPECT_EQ(KestrinSession::readFile(file), "notes");

        // The quarantine left the index alone; a command that needs it starts a new one.
        const auto status = session.run({"status"});
        EXPECT_EQ(status.status, 0) << status.out << status.err;
        EXPECT_NE(status.err.find(rebuilt), std::string::npos) << status.err;
        EXPECT_EQ(*(*status.json()["scan"])["indexed_items"]->numberValue(), 0) << status.out;
        // symlink_status looks at the entry itself. Following the link case to /etc/passwd would
        // find a regular file and pass without any rebuild.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index(session))));
        EXPECT_TRUE(fs::exists(fs::symlink_status(index(session).string() + ".damaged")));
        const auto again = session.run({"status"});
        EXPECT_EQ(again.err.find(rebuilt), std::string::npos) << again.err;
    }
}

TEST_F(DamagedDataTest, ADamagedMainDatabaseIsNamedWithWhatToDo) {
    for (const auto& damage : damages()) {
        if (damage.name == "half a file" || damage.name == "a link") {
            continue; // both can still read as a database
        }
        SCOPED_TRACE(damage.name);
        const KestrinSession session;
        quarantineAFile(session);
        const fs::path database = session.dataFolder() + "/orvane.sqlite";
        // SQLite can read recent pages from a leftover write-ahead log, which could hide the
        // damage. Removing a file that is absent is no error here.
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::remove(database.string() + suffix);
        }
        damage.apply(database);
        const auto listed = session.run({"quarantine", "list"});
        EXPECT_EQ(listed.status, 1);
        // Without an error field the text is empty, so the checks below fail with a message
        // instead of dereferencing nothing.
        const std::string error = listed.json()["error"] ? *listed.json()["error"]->stringValue() : "";
        EXPECT_NE(error.find("Kestrin's database " + database.string()), std::string::npos)
            << error;
        // The first letter is left out so that both "Move" and "move" match.
        EXPECT_NE(error.find("ove it out of " + session.dataFolder()), std::string::npos) << error;
        EXPECT_NE(error.find("quarantined items stay in " + session.dataFolder() + "/Quarantine"),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.find("SQLite error"), std::string::npos) << error;
        EXPECT_TRUE(error.starts_with("The quarantine's journal could not be read, so the "
                                      "quarantined items are kept as they are in " +
                                      session.dataFolder() + "/Quarantine."))
            << error;
    }
}

TEST(DatabaseTroubleTest, EachFailureNamesTheFileAndWhatToDo) {
    const fs::path file = "/home/ada/.local/share/Kestrin/orvane.sqlite";
    // One case for each kind of advice: replace a damaged file, check access to one that cannot be
    // opened, and none for a locked one.
    const struct {
        int code;
        std::string message;
        std::string sentence;
    } cases[] = {
        {SQLITE_NOTADB, "file is not a database",
         "Kestrin's database /home/ada/.local/share/Kestrin/orvane.sqlite could not be used (file "
         "is not a database). It is damaged: move it out of /home/ada/.local/share/Kestrin and run "
         "the command again to start a new one; quarantined items stay in "
         "/home/ada/.local/share/Kestrin/Quarantine."},
        {SQLITE_CANTOPEN, "unable to open database file",
         "Kestrin's database /home/ada/.local/share/Kestrin/orvane.sqlite could not be used "
         "(unable to open database file). Make sure it is a file you can read and write, in "
         "/home/ada/.local/share/Kestrin, a folder you own, then try again."},
        {SQLITE_BUSY, "database is locked",
         "Kestrin's database /home/ada/.local/share/Kestrin/orvane.sqlite could not be used "
         "(database is locked)."},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(cli::databaseTroubleSentence(DatabaseError(testCase.code, testCase.message), file),
                  testCase.sentence);
    }
    // An extended result code, 1544, whose low byte is SQLITE_READONLY (8). The statement passed
    // as third argument must not show up in the sentence.
    EXPECT_EQ(cli::dataFolderTroubleSentence(
                  DatabaseError(SQLITE_READONLY_DIRECTORY, "attempt to write a readonly database",
                                "DELETE FROM staging"),
                  file.parent_path()),
              "A database in /home/ada/.local/share/Kestrin could not be used (attempt to write a "
              "readonly database). Make /home/ada/.local/share/Kestrin and the files in it "
              "writable by you, then try again.");
}

} // namespace
} // namespace orvane::testing
