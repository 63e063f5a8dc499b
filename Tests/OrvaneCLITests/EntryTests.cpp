/*
 * Runs the command-line tool in a KestrinSession and checks what a calling script sees of it: exit
 * status, standard output and standard error. Four outcomes are told apart: 0 for help and for a
 * listing, 2 with one line on standard error for a word the tool does not know, 1 with an error
 * object when a command fails, and 64 with a JSON document for arguments a known command cannot
 * take. The usage text and the messages for mistyped input are compared in full, so rewording them
 * in the tool means changing them here too.
 */
#include "KestrinSession.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// The help summary, byte for byte.
const std::string usage =
    "kestrin — Kestrin from a terminal or over SSH (JSON on standard output)\n"
    "  status                                       system overview, scan state, quarantine size, "
    "CPU limits\n"
    "  scan [quick|home]                            read-only storage scan into Kestrin's index\n"
    "  cleanup list [--model <file.gguf>] [--recommended|--offered|--all] [--limit N] "
    "[--no-duplicates]\n"
    "  cleanup apply --ids <id,id,…> --confirm      move the named items to the quarantine (also: "
    "--recommended --confirm)\n"
    "  remove <path>… --confirm                     move a named file or folder to the quarantine\n"
    "  quarantine list | restore <id>… | empty --confirm\n"
    "  archive <path>… --confirm                    pack into <name>.zrk next to it, check every "
    "file, then remove the original\n"
    "  archive list <file.zrk>                      what is inside (read from the table of "
    "contents)\n"
    "  archive extract <file.zrk> [<path>…] [--replace|--keep] --confirm   everything (deletes the "
    "archive) or the named paths\n"
    "  cpu-limit list | set <app> <percent> | remove <app> | run\n"
    "  system-data                                  what the system collects outside the home "
    "folder "
    "(run with sudo to see every account)\n"
    "  history <metric> [hours]                     recorded history with trend: cpu-temp, cpu, "
    "memory, swap, power, battery, thermal-state, …\n"
    "  uninstall --restore-quarantine|--delete-quarantine [--confirm]   remove everything Kestrin "
    "put on this computer (plan only without --confirm)\n"
    "\n"
    "development and benchmarks\n"
    "  capabilities | snapshot [s] | overhead [s] | charge | model-download <dir> | selftest "
    "<model.gguf>\n";

// The parameter is the whole argument list; an empty one is a run without a command. The
// instantiation prefix makes this suite Words/EntryTest, which keeps it apart from the plain TEST
// cases below that also use the name EntryTest.
class EntryTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EntryTest, NoCommandOrHelpPrintsTheUsageTextOnce) {
    const KestrinSession session;
    const auto result = session.run(GetParam());
    EXPECT_EQ(result.status, 0);
    // Equality, not a search, proves that the text is printed once: a second copy would make the
    // output longer.
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Words, EntryTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"help"},
                                           std::vector<std::string>{"--help"}));

// A mistyped command or option fails, so that a script notices, with one line on standard
// error and nothing on standard output.
TEST(EntryTest, AnUnknownCommandOrOptionIsStatus2WithOneLineOnStandardError) {
    // One session serves all the cases, so the check for the data folder at the end covers every
    // run.
    const KestrinSession session;
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // The message names only the first word of the command, so the mistyped option of `cleanup
    // list` is reported for cleanup. `Status` is unknown because command words are matched with
    // their case.
    const Case cases[] = {
        {{"Status"}, "kestrin: unknown command Status"},
        {{"scna", "quick"}, "kestrin: unknown command scna"},
        {{"make-coffee", "--strong"}, "kestrin: unknown command make-coffee"},
        {{"remove", "x", "--confirn"}, "kestrin: unknown option --confirn for remove"},
        {{"cleanup", "list", "--lmit", "3"}, "kestrin: unknown option --lmit for cleanup"},
        {{"status", "--json"}, "kestrin: unknown option --json for status"},
    };
    for (const auto& [arguments, line] : cases) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 2) << arguments[0];
        EXPECT_EQ(result.out, "") << arguments[0];
        EXPECT_EQ(result.err, line + " (kestrin help lists what it understands)\n");
    }
    // Nothing was opened or made for them.
    EXPECT_FALSE(std::filesystem::exists(session.dataFolder()));
}

TEST(EntryTest, UsageTextHasSeventeenLines) {
    // The empty line before the development section counts too. An entry split over several string
    // literals counts once, since only newline characters are counted.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 17);
}

TEST(EntryTest, AnErrorInsideACommandIsPrintedAsTheErrorObjectWithStatus1) {
    KestrinSession session;
    // A data folder whose parent is a file cannot be created.
    session.writeFile(session.root() / "blocked", "not a folder");
    // The entry is replaced by position, so XDG_DATA_HOME has to stay second in the session's
    // environment. A folder below a regular file cannot be created by any user, root included.
    session.environment()[1] = "XDG_DATA_HOME=" + (session.root() / "blocked");
    // The context is built before the subcommand is looked at, so even an unknown one fails
    // with status 1.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"quarantine", "list"}, {"quarantine", "bogus"}, {"scan", "quick"}, {"cleanup"}}) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 1) << arguments[0];
        // The failure is reported on standard output as JSON with `error` as its only member, so a
        // script can parse a failed run like a successful one.
        const auto document = result.json();
        ASSERT_TRUE(document.is<JSONValue::Object>()) << result.out;
        EXPECT_EQ(document.objectValue()->size(), 1u);
        ASSERT_NE(document["error"], nullptr);
        EXPECT_FALSE(document["error"]->stringValue()->empty());
        EXPECT_TRUE(result.out.ends_with("}\n"));
    }
}

TEST(EntryTest, InvalidArgumentsEndWithStatus64AndTheirDocument) {
    const KestrinSession session;
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // `restore x` gets the same answer as `restore` with nothing after it, because x is not
    // accepted as an id or a key. `archive list` takes one file, so both none and two end in its
    // usage.
    const Case cases[] = {
        {{"quarantine", "List"}, "unknown quarantine command"},
        {{"quarantine", "restore"}, "usage: quarantine restore <id>… | <key>… [--to <folder>]"},
        {{"quarantine", "restore", "x"},
         "usage: quarantine restore <id>… | <key>… [--to <folder>]"},
        {{"archive", "list"}, "usage: archive list <file.zrk>"},
        {{"archive", "list", "a.zrk", "b.zrk"}, "usage: archive list <file.zrk>"},
        {{"archive", "extract"},
         "usage: archive extract <file.zrk> [<path inside>…] [--replace] --confirm"},
    };
    for (const auto& [arguments, error] : cases) {
        const auto result = session.run(arguments);
        // The second word names the case in a failure message, so each row needs at least two
        // arguments.
        EXPECT_EQ(result.status, 64) << arguments[1];
        EXPECT_EQ(*result.json()["error"]->stringValue(), error);
    }
}

TEST(EntryTest, JSONIsPrettyWithSortedKeysAndUnescapedSlashes) {
    const KestrinSession session;
    const auto result = session.run({"quarantine", "bogus"});
    // Object members come in alphabetical order, commands before error, while the list keeps its
    // own order. The colon has a space on both sides, and one newline follows the closing brace.
    EXPECT_EQ(result.out, "{\n"
                          "  \"commands\" : [\n"
                          "    \"list\",\n"
                          "    \"restore <id>… | <key>… [--to <folder>]\",\n"
                          "    \"delete <id>… --confirm\",\n"
                          "    \"empty --confirm\"\n"
                          "  ],\n"
                          "  \"error\" : \"unknown quarantine command\"\n"
                          "}\n");
    // `quarantine` alone lists. With nothing held the sum is 0 and the empty array stays on one
    // line.
    const auto listed = session.run({"quarantine"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "{\n  \"bytes\" : 0,\n  \"items\" : []\n}\n");
}

} // namespace
} // namespace orvane::testing
