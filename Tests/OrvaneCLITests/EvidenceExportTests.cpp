/*
 * Runs `export-evidence` on a small made-up home and reads back the file it writes, one JSON
 * object per cleanup candidate. The fixture lays out the home, exportEvidence() starts the tool
 * and candidateAt() finds a candidate by its displayed path, so a test can compare the export with
 * what lies on the disk. The tool works through a scratch index beside the output file; the later
 * tests follow when that index is deleted, kept or reused, and what remains after a failure.
 */
#include "CacheHome.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// A home folder with a fresh and an old application cache (both found by a quick scan) and
// a build folder of a project (found only by a scan of the whole home folder).
class EvidenceExportTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so no test goes on with a home
    // that was not laid out.
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        writeCaches(session);
        session.writeFile(session.home() + "/work/app/node_modules/pkg/big.bin",
                          std::string(2'000'000, 'n'));
    }

    // The tool is given a relative path but reports an absolute one. Resolving links in the
    // session's root gives the same spelling, which the comparisons with its messages need.
    std::string outputFolder() const { return fs::canonical(session.root().path()) / "out"; }
    std::string output() const { return outputFolder() + "/ev.jsonl"; }
    // SQLite's -wal and -shm files have this name with the suffix added, so a check that the index
    // is gone has to look for the prefix, not for this one file.
    std::string scratch() const { return output() + ".index.sqlite"; }

    // The relative path is resolved in the tool's working folder, the session's root, so it names
    // the same file as output(). The operands follow it on the command line.
    KestrinResult exportEvidence(std::vector<std::string> operands = {}) const {
        fs::create_directories(outputFolder());
        std::vector<std::string> arguments{"export-evidence", "out/ev.jsonl"};
        arguments.insert(arguments.end(), operands.begin(), operands.end());
        return session.run(arguments);
    }

    // The evidence file's objects, each checked to be written in the compact sorted form.
    std::vector<JSONValue> evidence() const {
        std::vector<JSONValue> objects;
        for (const auto& line : linesOf(KestrinSession::readFile(output()))) {
            auto object = JSONValue::parse(line);
            EXPECT_EQ(object.serialized(false), line);
            objects.push_back(std::move(object));
        }
        return objects;
    }

    // The object of the candidate shown at `path`, or null.
    JSONValue candidateAt(const std::string& path) const {
        // The file is read and parsed anew at each call, and the match is returned as a copy
        // because the list ends with the call. Without a match the default value is null, which
        // callers test with isNull().
        for (auto& object : evidence()) {
            if (*object["evidence"]->operator[]("path")->stringValue() == path) {
                return object;
            }
        }
        return {};
    }

    // The names left in the output folder.
    std::set<std::string> leftInOutputFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(outputFolder())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    KestrinSession session;
};

TEST(EvidenceExportUsageTest, WithoutAnOutputFileItPrintsItsUsage) {
    // The usage goes to standard output although the status is 2, unlike the line for an unknown
    // command, which goes to standard error.
    const KestrinSession session;
    const auto result = session.run({"export-evidence"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "usage: kestrin export-evidence <out.jsonl> [quick|home]\n");
    EXPECT_EQ(result.err, "");
}

// What follows the output path on the command line, and whether that makes the tool scan the whole
// home folder or only do the quick scan.
struct KindCase {
    std::vector<std::string> operands;
    bool wholeHome;
};

// GoogleTest finds this function by its argument type and shows its text for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const KindCase& kind, std::ostream* stream) {
    *stream << "operands " << ::testing::PrintToString(kind.operands)
            << (kind.wholeHome ? ", whole home" : ", quick scan");
}

// The shared fixture is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EvidenceExportKindTest : public EvidenceExportTest,
                               public ::testing::WithParamInterface<KindCase> {};

TEST_P(EvidenceExportKindTest, WritesOnePrivateLinePerCandidateAndOnlyTheFileRemains) {
    const auto result = exportEvidence(GetParam().operands);
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    const auto lines = evidence();
    // The count in the message has to be the number of lines in the file. regex_match takes the
    // whole output, so an extra line on standard output would fail too.
    const std::regex wrote("wrote " + std::to_string(lines.size()) + " candidates to " + output() +
                           R"( \(\d+ installed apps, \d+ orphan candidates\)\n)");
    EXPECT_TRUE(std::regex_match(result.out, wrote)) << result.out;
    const auto progress = linesOf(result.err);
    // Progress goes to standard error, one line per stage in a fixed order: the scan, the search
    // for identical files, then the other sources of candidates.
    ASSERT_EQ(progress.size(), 3u) << result.err;
    EXPECT_TRUE(std::regex_match(
        progress[0], std::regex(R"(scanned \d+ items in \d+\.\d s, 0 directories unreadable)")))
        << progress[0];
    EXPECT_TRUE(std::regex_match(
        progress[1],
        std::regex(
            R"(\d+ attachment age groups; \d+ sets of identical files \(.+ in surplus copies\) found in \d+ s)")))
        << progress[1];
    EXPECT_TRUE(std::regex_match(
        progress[2],
        std::regex(
            R"(\d+ path items, \d+ background jobs, \d+ local snapshots, \d+ system data items)")))
        << progress[2];

    EXPECT_FALSE(candidateAt("~/.cache/FreshTool").isNull());
    // The build folder tells the two scans apart: it must be there after a whole-home scan and
    // missing after a quick one, while the cache above is found by both.
    EXPECT_EQ(candidateAt("~/work/app/node_modules").isNull(), !GetParam().wholeHome);
    for (const auto& object : lines) {
        // The four members are evidence, guard, orphan and rule_view; the six of rule_view are
        // spelled out in the next test. A new member changes these counts.
        EXPECT_EQ(object.objectValue()->size(), 4u) << object.serialized();
        EXPECT_EQ((*object["rule_view"]).objectValue()->size(), 6u) << object.serialized();
    }

    // It holds names and samples of the user's files.
    struct stat status {};
    ASSERT_EQ(::stat(output().c_str(), &status), 0);
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly read and
    // write for the owner.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(leftInOutputFolder(), std::set<std::string>{"ev.jsonl"});
}

// No operand means the same as `home`. The case `anything` shows that another word is not refused
// but treated as `quick`.
INSTANTIATE_TEST_SUITE_P(Kinds, EvidenceExportKindTest,
                         ::testing::Values(KindCase{{}, true}, KindCase{{"home"}, true},
                                           KindCase{{"quick"}, false},
                                           KindCase{{"anything"}, false}),
                         [](const auto& info) {
                             // The first operand becomes the test's name. An empty list needs a
                             // name of its own, since front() must not be called on it.
                             return info.param.operands.empty() ? std::string("NoOperand")
                                                                : info.param.operands.front();
                         });

TEST_F(EvidenceExportTest, EachLineCarriesTheGuardAndTheRulesView) {
    const auto result = exportEvidence({"quick"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    // Both caches are expected to have this same view; the recent change of one of them shows in
    // its guard, not here.
    const JSONValue ruleView = JSONValue::object({
        {"auto_selectable", false},
        {"category", "cache"},
        {"confidence", "medium"},
        {"regeneration", "none"},
        {"risk", "low risk"},
        {"title", "Application cache"},
    });
    const auto fresh = candidateAt("~/.cache/FreshTool");
    ASSERT_FALSE(fresh.isNull());
    EXPECT_TRUE(fresh["guard"]->stringValue()->starts_with("Changed in the last two days"));
    EXPECT_EQ(*fresh["rule_view"], ruleView);
    EXPECT_EQ(*fresh["orphan"]->boolValue(), false);
    EXPECT_EQ(*(*fresh["evidence"])["kind"]->stringValue(), "dir");
    EXPECT_GE(*(*fresh["evidence"])["size_bytes"]->numberValue(), 2'000'000);

    const auto old = candidateAt("~/.cache/OldTool");
    ASSERT_FALSE(old.isNull());
    // A cache last changed 30 days ago has no guard, and the member is then present as null, not
    // left out.
    EXPECT_TRUE(old["guard"]->isNull());
    EXPECT_EQ(*old["rule_view"], ruleView);
    EXPECT_EQ(*(*old["evidence"])["modified_days"]->numberValue(), 30);
}

TEST_F(EvidenceExportTest, IdenticalFilesAreCountedAndTheSurplusCopyIsACandidate) {
    // Two files of 6,000,000 bytes make one set. One copy counts as surplus, so the line says 6.00
    // MB in decimal megabytes, not 12.00.
    const std::string copy(6'000'000, 'd');
    session.writeFile(session.home() + "/Documents/a.bin", copy);
    session.writeFile(session.home() + "/Documents/b.bin", copy);
    const auto result = exportEvidence({"home"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto progress = linesOf(result.err);
    ASSERT_EQ(progress.size(), 3u) << result.err;
    EXPECT_TRUE(std::regex_match(
        progress[1],
        std::regex(
            R"(0 attachment age groups; 1 sets of identical files \(6.00 MB in surplus copies\) found in \d+ s)")))
        << progress[1];
    // One file of the pair is offered and the other, a.bin, is not, so acting on the candidates
    // still leaves the content once.
    const auto surplus = candidateAt("~/Documents/b.bin");
    ASSERT_FALSE(surplus.isNull());
    EXPECT_EQ(*(*surplus["rule_view"])["title"]->stringValue(), "Identical copy");
    EXPECT_TRUE(candidateAt("~/Documents/a.bin").isNull());
}

// What lies at the scratch index before a run, and whether the variable that keeps it is set.
enum class Leftover { nothing, earlierIndex, notADatabase };

// `scans` says whether the measured run starts with a scan, and `scratchKept` whether the index is
// still there after it. `name` becomes the test's name, so it may hold no spaces.
struct ReuseCase {
    const char* name;
    bool reuseVariable;
    Leftover leftover;
    int status;
    bool scans;
    bool scratchKept;
};

void PrintTo(const ReuseCase& reuse, std::ostream* stream) {
    *stream << reuse.name;
}

class EvidenceExportReuseTest : public EvidenceExportTest,
                                public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(EvidenceExportReuseTest, TheScratchIndexIsReusedAndKeptOnlyWithTheVariable) {
    const ReuseCase& reuse = GetParam();
    if (reuse.leftover == Leftover::earlierIndex) {
        // The first run needs the variable too, or its index would be deleted at the end. It is
        // taken out again so that the case's own flag alone decides about the second run.
        session.environment().push_back("KESTRIN_REUSE_INDEX=");
        ASSERT_EQ(exportEvidence({"quick"}).status, 0);
        session.environment().pop_back();
        // Gone from the disk, but still in the kept index.
        fs::remove_all(session.home() + "/.cache/FreshTool");
    } else if (reuse.leftover == Leftover::notADatabase) {
        fs::create_directories(outputFolder());
        // The companion files are filled with plain text as well, so that deleting only the main
        // file would not be enough.
        for (const auto* suffix : {"", "-wal", "-shm"}) {
            session.writeFile(scratch() + suffix, "not a database, nor a part of one");
        }
    }
    if (reuse.reuseVariable) {
        session.environment().push_back("KESTRIN_REUSE_INDEX=");
    }

    const auto result = exportEvidence({"quick"});
    ASSERT_EQ(result.status, reuse.status) << result.out << result.err;
    // The scan's progress line comes first when there is a scan. In the broken case the failure
    // message stands there instead.
    EXPECT_EQ(result.err.starts_with("scanned "), reuse.scans) << result.err;
    EXPECT_EQ(fs::exists(scratch()), reuse.scratchKept);
    if (!reuse.scratchKept) {
        for (const auto& name : leftInOutputFolder()) {
            EXPECT_FALSE(name.starts_with("ev.jsonl.index.sqlite")) << name;
        }
    }
    if (reuse.status != 0) {
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("export-evidence failed: ")) << result.err;
        EXPECT_FALSE(fs::exists(output()));
        return;
    }
    // Only a reused index still holds the folder removed after the earlier run.
    EXPECT_FALSE(candidateAt("~/.cache/FreshTool").isNull());
}

// The same broken leftover shows both sides. Without the variable it is deleted, a scan follows
// and the status is 0; with it no scan runs, the status is 1 and the file stays.
INSTANTIATE_TEST_SUITE_P(Cases, EvidenceExportReuseTest,
                         ::testing::Values(ReuseCase{"KeptIndexIsReusedWithoutAScan", true,
                                                     Leftover::earlierIndex, 0, false, true},
                                           ReuseCase{"FreshIndexIsKept", true, Leftover::nothing, 0,
                                                     true, true},
                                           ReuseCase{"LeftoverIsDeletedBeforeTheScan", false,
                                                     Leftover::notADatabase, 0, true, false},
                                           ReuseCase{"KeptIndexIsUsedUnchangedEvenWhenBroken", true,
                                                     Leftover::notADatabase, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is whether the variable that keeps the scratch index is set.
class EvidenceExportFailureTest : public EvidenceExportTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(EvidenceExportFailureTest,
       AFileThatCannotBeWrittenEndsTheCommandAfterTheScratchIsDealtWith) {
    const bool reuseVariable = GetParam();
    if (reuseVariable) {
        session.environment().push_back("KESTRIN_REUSE_INDEX=");
    }
    // A folder with something in it takes the output's name. Neither opening it for writing nor
    // renaming a file over it can succeed, even for root, whom file permissions would not stop.
    fs::create_directories(output() + "/inside");

    const auto result = exportEvidence();
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    // Lines about the finished stages may come first, so only the last line has to be the failure.
    const auto progress = linesOf(result.err);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(progress.back().starts_with("export-evidence failed: could not write the evidence "
                                            "file " +
                                            output() + ": "))
        << result.err;
    // The failed run must not clear away what it found at the output path.
    EXPECT_TRUE(fs::is_directory(output() + "/inside"));
    EXPECT_EQ(fs::exists(scratch()), reuseVariable);
    for (const auto& name : leftInOutputFolder()) {
        // With the variable, the index may still have its companion files beside it; without it,
        // `ev.jsonl`, here the folder, is the one name left.
        EXPECT_TRUE(name == "ev.jsonl" || (reuseVariable && name.starts_with("ev.jsonl.index")))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(ReuseVariable, EvidenceExportFailureTest, ::testing::Bool());

} // namespace
} // namespace orvane::testing
