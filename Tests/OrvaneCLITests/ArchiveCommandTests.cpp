/*
 * Runs the `archive` command in a KestrinSession and checks its exit status, its JSON answer and
 * the files on disk. Each test starts with the same small folder, and those that need an archive
 * get it from archived(), which also checks that the original is gone. A folder seen after that
 * was therefore put there by an extraction or by the test itself. The parameterized suite at the
 * end repeats one extraction over a changed file with different flags.
 */
#include "KestrinSession.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "Support/CaseName.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

const JSONValue createUsage = JSONValue::object(
    {{"error", "usage: archive <path>… --confirm"},
     {"note", "each item is packed into <name>.zrk next to it, checked file by file, then the "
              "original is removed"}});

// A folder "project" in the home folder with two files, one in a subfolder.
class ArchiveCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = session.home() + "/project";
        // The texts are 5 and 6 bytes long. The listing expects these sizes and archived() their
        // sum, 11, so a change here must be made there too.
        session.writeFile(folder + "/a.txt", "alpha");
        session.writeFile(folder + "/sub/b.txt", "bravo!");
    }

    // Archives the folder and answers the archive's path.
    std::string archived() const {
        // The path is given with its tilde, while the answer must name the full path.
        const auto result = session.run({"archive", "~/project", "--confirm"});
        EXPECT_EQ(result.status, 0) << result.out;
        const auto document = result.json();
        // EXPECT rather than ASSERT here, because ASSERT macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_TRUE(document["problems"]->arrayValue()->empty()) << result.out;
        const auto& entry = document["archived"]->arrayValue()->at(0);
        EXPECT_EQ(*entry["path"]->stringValue(), folder);
        EXPECT_EQ(*entry["bytes"]->numberValue(), 11);
        EXPECT_EQ(*entry["original_removed"]->boolValue(), true);
        return *entry["archive"]->stringValue();
    }

    KestrinSession session;
    std::string folder;
};

TEST_F(ArchiveCommandTest, CreateNeedsAPathAndConfirmation) {
    // A path without the flag, the flag without a path, and neither: the three get the same usage
    // answer.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"archive", "~/project"}, {"archive", "--confirm"}, {"archive"}}) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.json(), createUsage);
    }
    // A refused run must leave the original where it was.
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.txt"));
}

TEST_F(ArchiveCommandTest, CreatesListsAndPlansAnExtraction) {
    const std::string archive = archived();
    EXPECT_EQ(archive, session.home() + "/project.zrk");
    // The archive names the version of the program that made it.
    EXPECT_EQ(ZrkArchive::readManifest(archive).app, "Kestrin 0.1.0");
    // Checked here so that the same check after the plans below proves that they placed nothing.
    EXPECT_FALSE(std::filesystem::exists(folder));

    const auto listed = session.run({"archive", "list", archive});
    ASSERT_EQ(listed.status, 0);
    const auto manifest = listed.json();
    EXPECT_EQ(*manifest["root"]->stringValue(), "project");
    EXPECT_EQ(*manifest["archived_from"]->stringValue(), folder);
    EXPECT_EQ(*manifest["files"]->numberValue(), 2);
    // The root counts as a folder: "project" and "project/sub" make 2.
    EXPECT_EQ(*manifest["folders"]->numberValue(), 2);
    // The time differs from run to run, so only its UTC suffix is checked.
    EXPECT_TRUE(manifest["created"]->stringValue()->ends_with("Z"));
    // A folder comes before what it holds and has 0 bytes, whatever the size of its files.
    EXPECT_EQ(*manifest["entries"],
              JSONValue::array({
                  JSONValue::object({{"path", "project"}, {"kind", "d"}, {"bytes", 0}}),
                  JSONValue::object({{"path", "project/a.txt"}, {"kind", "f"}, {"bytes", 5}}),
                  JSONValue::object({{"path", "project/sub"}, {"kind", "d"}, {"bytes", 0}}),
                  JSONValue::object({{"path", "project/sub/b.txt"}, {"kind", "f"}, {"bytes", 6}}),
              }));

    // Without --confirm an extraction only tells its plan, and that is a success, unlike creation,
    // which answers with its usage and status 2.
    const auto everything = session.run({"archive", "extract", archive});
    EXPECT_EQ(everything.status, 0);
    EXPECT_EQ(
        everything.json(),
        JSONValue::object({{"would_extract", "everything (the archive is deleted afterwards)"},
                           {"into", session.home()},
                           {"hint", "add --confirm"}}));
    // With chosen paths the plan is an array of them instead of a sentence.
    const auto chosen = session.run({"archive", "extract", archive, "project/a.txt"});
    EXPECT_EQ(*chosen.json()["would_extract"], JSONValue::array({"project/a.txt"}));
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Entry paths must match exactly: a trailing slash or a capital P is enough to miss. --confirm
    // is given, so the refusal comes from the path and not from a missing flag.
    for (const auto& typed : {"project/sub/", "Project/a.txt"}) {
        const auto missing = session.run({"archive", "extract", archive, typed, "--confirm"});
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.json(),
                  JSONValue::object({{"error", std::string("not in the archive: ") + typed},
                                     {"hint", "paths as `archive list` prints them"}}));
    }
}

TEST_F(ArchiveCommandTest, ItemsThatCannotBeArchivedAreReportedAndTheOthersArchived) {
    // The missing item comes first, which shows that a failure does not stop the items after it.
    // The status is still 0, so a caller has to look at "problems".
    const auto result = session.run({"archive", "~/missing", "~/project", "--confirm"});
    ASSERT_EQ(result.status, 0);
    // Kept in a variable because `problems` below refers into it.
    const auto document = result.json();
    EXPECT_EQ(document["archived"]->arrayValue()->size(), 1u);
    const auto& problems = *document["problems"]->arrayValue();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(*problems[0]["path"]->stringValue(), session.home() + "/missing");
}

TEST_F(ArchiveCommandTest, AFileThatIsNoArchiveCannotBeListedOrExtracted) {
    // A named pipe would hold a reader until some writer came, which nobody will: it is
    // refused at once, as a folder is.
    ASSERT_EQ(::mkfifo((session.home() + "/pipe.zrk").c_str(), 0600), 0);
    std::filesystem::create_directory(session.home() + "/folder.zrk");
    // A text file, a pipe and a folder; two of them carry the .zrk ending, so the name alone does
    // not make an archive.
    for (const char* path : {"~/project/a.txt", "~/pipe.zrk", "~/folder.zrk"}) {
        SCOPED_TRACE(path);
        const auto listed = session.run({"archive", "list", path});
        EXPECT_EQ(listed.status, 1);
        EXPECT_EQ(listed.json(), JSONValue::object({{"error", "This is not a Kestrin archive."}}));
        const auto extracted = session.run({"archive", "extract", path, "--confirm"});
        EXPECT_EQ(extracted.status, 1);
        EXPECT_EQ(extracted.json(),
                  JSONValue::object({{"error", "This is not a Kestrin archive."}}));
    }
    // A failed extraction must not delete what it was given, though a complete one deletes its
    // archive.
    EXPECT_TRUE(std::filesystem::is_fifo(session.home() + "/pipe.zrk"));
}

TEST_F(ArchiveCommandTest, ExtractsEverythingAndDeletesTheArchive) {
    const std::string archive = archived();
    const auto result = session.run({"archive", "extract", archive, "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out;
    // "placed" names the top item once, not each file in it.
    EXPECT_EQ(result.json(), JSONValue::object({{"placed", JSONValue::array({"project"})},
                                                {"archive_deleted", true},
                                                {"conflicts", 0},
                                                {"problems", JSONValue::Array{}}}));
    EXPECT_EQ(KestrinSession::readFile(folder + "/a.txt"), "alpha");
    EXPECT_EQ(KestrinSession::readFile(folder + "/sub/b.txt"), "bravo!");
    EXPECT_FALSE(std::filesystem::exists(archive));
}

// What extraction does with a file that differs at its destination, by the flag given.
struct ConflictCase {
    std::vector<std::string> flags;
    // The exit status: 2 when the conflict stops the run, 0 when a flag settles it.
    int status;
    // The text of a.txt after the run: "changed" where the file on disk stayed, "alpha" where the
    // archived copy won.
    std::string aText;
    bool archiveDeleted;
    // The number of items in the quarantine afterwards. The zeros also show that archiving the
    // folder puts nothing there.
    std::size_t quarantined;
};

// Also the case's test name.
void PrintTo(const ConflictCase& conflict, std::ostream* stream) {
    *stream << caseName(conflict.flags, "NoFlag");
}

class ArchiveConflictTest : public ArchiveCommandTest,
                            public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(ArchiveConflictTest, ConflictsAreResolvedOnlyAsTheFlagsSay) {
    const std::string archive = archived();
    // Makes the removed folder anew with only a.txt, so one file conflicts while sub/b.txt has a
    // free place.
    session.writeFile(folder + "/a.txt", "changed");
    std::vector<std::string> arguments{"archive", "extract", archive, "--confirm"};
    arguments.insert(arguments.end(), GetParam().flags.begin(), GetParam().flags.end());

    const auto result = session.run(arguments);
    ASSERT_EQ(result.status, GetParam().status) << result.out;
    if (GetParam().status == 2) {
        EXPECT_EQ(
            result.json(),
            JSONValue::object(
                {{"error", "files that differ are already there"},
                 {"conflicts", JSONValue::array({"project/a.txt: the file there is different"})},
                 {"hint", "run again with --replace (archived copies win) or --keep (the "
                          "files there stay)"}}));
        // One conflict holds back the whole extraction, even the files whose places are free.
        EXPECT_FALSE(std::filesystem::exists(folder + "/sub"));
        // No working folder is left beside the archive.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(session.home())) {
            ++entries;
        }
        // The folder and its archive.
        EXPECT_EQ(entries, 2u);
    } else {
        EXPECT_EQ(*result.json()["conflicts"]->numberValue(), 1);
        // With --keep the archive stays, as the "alpha" in it was not placed; with --replace
        // everything was placed and it goes.
        EXPECT_EQ(*result.json()["archive_deleted"]->boolValue(), GetParam().archiveDeleted);
        // The file without a conflict is placed under either flag.
        EXPECT_EQ(KestrinSession::readFile(folder + "/sub/b.txt"), "bravo!");
    }
    EXPECT_EQ(KestrinSession::readFile(folder + "/a.txt"), GetParam().aText);
    EXPECT_EQ(std::filesystem::exists(archive), !GetParam().archiveDeleted);
    // A replaced file can be put back from the quarantine.
    EXPECT_EQ(session.run({"quarantine"}).json()["items"]->arrayValue()->size(),
              GetParam().quarantined);
}

// When both flags are given, --replace wins: the last case expects the same as --replace alone.
// The flags alone make the test names, which must be unique, so no two cases may have the same
// flags.
INSTANTIATE_TEST_SUITE_P(Policies, ArchiveConflictTest,
                         ::testing::Values(ConflictCase{{}, 2, "changed", false, 0},
                                           ConflictCase{{"--keep"}, 0, "changed", false, 0},
                                           ConflictCase{{"--replace"}, 0, "alpha", true, 1},
                                           ConflictCase{
                                               {"--keep", "--replace"}, 0, "alpha", true, 1}),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace orvane::testing
