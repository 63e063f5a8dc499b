/*
 * Runs the remove command in a fresh session per test and compares its exit status, its JSON
 * document and the files left on disk. The tests follow a path from the command line through the
 * move to the quarantine and, for some, on to what the quarantine commands then say about it.
 * Between them they cover refusal before any work, partial success, path spelling, names that are
 * not UTF-8, and a run that moves nothing.
 */
#include "KestrinSession.hpp"
#include "OrvaneCore/JSON/PathText.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace orvane::testing {
namespace {

// Compared as a whole document, so an added or missing member fails the test as well as a changed
// text.
const JSONValue removeUsage =
    JSONValue::object({{"error", "usage: remove <path>… --confirm"},
                       {"note", "items go to the quarantine and can be restored"}});

// Exit status 2 marks wrong usage, apart from the 1 given when a well-formed command moved
// nothing.
TEST(RemoveCommandTest, WithoutConfirmationOrPathNothingIsOpened) {
    const KestrinSession session;
    const std::string file = session.home() + "/a.txt";
    session.writeFile(file, "a");
    // A path without the confirmation, the confirmation without a path, and neither: the three
    // answers are the same.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"remove", file}, {"remove", "--confirm"}, {"remove"}}) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.json(), removeUsage);
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    // The missing data folder shows that the refusal came before the quarantine was set up, not
    // merely before the file was moved.
    EXPECT_FALSE(std::filesystem::exists(session.dataFolder()));
}

TEST(RemoveCommandTest, MovesAFileAndReportsWhatIsMissingOrRefused) {
    const KestrinSession session;
    const std::string file = session.home() + "/report.txt";
    const std::string target = session.home() + "/target.txt";
    const std::string link = session.home() + "/link";
    session.writeFile(file, "report");
    session.writeFile(target, "target");
    // The link points to an existing file, so its refusal cannot be put down to a dangling target.
    std::filesystem::create_symlink(target, link);

    const auto result = session.run({"remove", "~/gone.txt", file, link, "--confirm"});
    // One item moved is enough for status 0, though the other two paths are refused; those are
    // told in the problems.
    ASSERT_EQ(result.status, 0) << result.out;
    const auto document = result.json();
    const auto& moved = *document["moved_to_quarantine"]->arrayValue();
    // Asserted rather than expected, because the lines after it index into the array.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(*moved[0]["path"]->stringValue(), file);
    EXPECT_GT(*moved[0]["quarantine_id"]->numberValue(), 0);

    const auto& problems = *document["problems"]->arrayValue();
    ASSERT_EQ(problems.size(), 2u);
    // The problems keep the order of the arguments, and the tilde is reported expanded to the
    // session's home folder.
    EXPECT_EQ(problems[0], JSONValue::object({{"path", session.home() + "/gone.txt"},
                                              {"why", "does not exist"}}));
    // The link itself was examined, not what it points to, and the safety checks keep it.
    EXPECT_EQ(*problems[1]["path"]->stringValue(), link);
    // Just the presence of a reason is checked here, not its wording.
    EXPECT_FALSE(problems[1]["why"]->stringValue()->empty());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(KestrinSession::readFile(target), "target");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A path typed relative to the working folder names the file there, as the shell shows it.
TEST(RemoveCommandTest, ARelativePathIsTakenFromTheWorkingFolder) {
    const KestrinSession session;
    const std::string file = session.home() + "/rel.txt";
    session.writeFile(file, "relative");
    // The session's commands run in its root folder, which holds the home folder.
    const auto result = session.run({"remove", "./home/../home//rel.txt", "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out;
    const auto& moved = *result.json()["moved_to_quarantine"]->arrayValue();
    ASSERT_EQ(moved.size(), 1u);
    // The reported path is absolute and tidied: from "./home/../home//rel.txt" the dot, the step
    // up and back and the doubled slash are gone.
    EXPECT_EQ(*moved[0]["path"]->stringValue(), file);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A name in no character set and its look-alike holding U+FFFD stay two different paths in
// every document: the first in the marked escape, read back byte for byte.
TEST(RemoveCommandTest, ANameThatIsNotUTF8IsPrintedAsItselfNotAsItsLookAlike) {
    const KestrinSession session;
    // The byte 0xff occurs in no valid UTF-8 text, while the look-alike holds the three-byte
    // encoding of U+FFFD, which a lossy decoder would put in its place. Such a decoder would make
    // the two names one.
    const std::string named = session.home() + "/bad\xff";
    const std::string lookAlike = session.home() + "/bad\xef\xbf\xbd";
    session.writeFile(named, "one");
    session.writeFile(lookAlike, "two");
    const auto result = session.run({"remove", named, lookAlike, "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out;
    std::vector<std::string> paths;
    for (const auto& moved : *result.json()["moved_to_quarantine"]->arrayValue()) {
        // Read through PathText rather than as a plain string, so that an escaped name comes back
        // as its raw bytes and can be compared with the name on disk.
        paths.push_back(PathText::requiredMember(moved, "path"));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{named, lookAlike}));

    // A set, so the test does not depend on the order in which the quarantine lists its items.
    std::set<std::string> listed;
    const auto list = session.run({"quarantine", "list"});
    for (const auto& item : *list.json()["items"]->arrayValue()) {
        listed.insert(PathText::requiredMember(item, "path"));
    }
    EXPECT_EQ(listed, (std::set<std::string>{named, lookAlike}));
}

// A command that did nothing of what was asked fails, with its document still printed.
TEST(RemoveCommandTest, NothingMovedIsStatus1WithTheDocument) {
    const KestrinSession session;
    const auto result = session.run({"remove", "~/gone.txt", "--confirm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.json(),
              JSONValue::object({{"moved_to_quarantine", JSONValue::Array{}},
                                 {"problems", JSONValue::array({JSONValue::object(
                                                  {{"path", session.home() + "/gone.txt"},
                                                   {"why", "does not exist"}})})}}));
    // Nothing was moved in this session, so the id 41 names no item. The restore fails with status
    // 1 and still prints an array, with one entry that carries the error.
    const auto restored = session.run({"quarantine", "restore", "41"});
    EXPECT_EQ(restored.status, 1);
    ASSERT_TRUE(restored.json().is<JSONValue::Array>()) << restored.out;
    ASSERT_EQ(restored.json().arrayValue()->size(), 1u);
    EXPECT_NE((*restored.json().arrayValue())[0]["error"]->stringValue(), nullptr);
}

} // namespace
} // namespace orvane::testing
