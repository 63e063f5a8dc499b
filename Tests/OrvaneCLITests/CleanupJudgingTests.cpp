/*
 * Checks which cleanup candidates are put to a model and how stored verdicts turn into tiers. The
 * fixture scans three old caches and can file a verdict directly in the tool's database, so most
 * tests need no real answer from a model. Such a verdict is found again only if it is filed under
 * the evidence the tool would gather itself, so the fixture rebuilds that evidence with the same
 * library classes. How many items a run judges is read from a line on standard error, and whether
 * the model file was opened is observed from outside.
 */
#include "KestrinSession.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"
#include "OrvaneStorage/Evidence/InstalledCommands.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"
#include "OrvaneStorage/Evidence/VendorAnnotation.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"
#include "Support/OpenWatch.hpp"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace orvane::testing {
namespace {

const std::filesystem::path toyModel = KESTRIN_TOY_MODEL;
const char* const countLine = "the model judges ";

// The number in the one line that says how many items the model judges; -1 without one.
long judgedCount(const std::string& err) {
    // Stays -1 when no such line was written, which is how a run that announces nothing differs
    // from one that announces 0. A second line is reported as a failure.
    long count = -1;
    for (const auto& line : linesOf(err)) {
        if (line.starts_with(countLine) && line.ends_with(" item(s)\u2026")) {
            EXPECT_EQ(count, -1) << "a second count line: " << err;
            // Cuts the fixed words off the front; std::stol then stops at the first character that
            // is not a digit, so "the model judges 3 item(s)…" gives 3.
            count = std::stol(line.substr(std::string(countLine).size()));
        }
    }
    return count;
}

// Three application caches, untouched for weeks, in a quickly scanned home folder; verdicts are
// filed for them the way the tool files a model's answer, under the key of the evidence it gathers.
class CleanupJudgingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        // Left alone for weeks, so that nothing but the verdict keeps one from being chosen.
        const auto weeksAgo = std::filesystem::file_time_type::clock::now() - std::chrono::days(40);
        for (const auto& [name, size] : caches) {
            const std::string folder = session.home() + "/.cache/" + name;
            // Each cache has its own size and its own fill letter ('A', 'B' or 'C'), so no two of
            // them are duplicates of each other.
            session.writeFile(folder + "/blob.bin", std::string(size, name.back()));
            // The times are set after the writing, file first and folder second, since creating a
            // file in a folder renews the folder's own time.
            std::filesystem::last_write_time(folder + "/blob.bin", weeksAgo);
            std::filesystem::last_write_time(folder, weeksAgo);
        }
        std::filesystem::create_directories(models());
        // Each session has its own copy, so a watch on this path sees the opens of this test's
        // runs and not those of other tests.
        std::filesystem::copy_file(toyModel, models() + "/toy.gguf");
        const auto scanned = session.run({"scan", "quick"});
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    }

    std::string models() const { return session.root().string() + "/models"; }

    // The evidence the tool gathers for each cache folder, by its display path.
    std::map<std::string, ItemEvidence> cacheEvidence() const {
        const std::string home = session.home();
        auto index = std::make_shared<StorageIndex>(
            Database::open(session.dataFolder() + "/storage-index.sqlite"));
        const CleanupPlanner planner(index, std::make_shared<const RuleEngine>(home),
                                     std::make_shared<const SystemProcessActivity>());
        const AppInventory inventory(home);
        // The request and the annotation both take a pointer to this graph, so it has to stay
        // alive until both are done.
        const OwnershipGraph graph = inventory.buildGraph(inventory.installedApps());
        auto candidates = ModelCandidateList(planner).modelCandidates(ModelCandidateRequest{
            .graph = &graph,
            .commands = installedCommands(home),
            .appLastUsed = applicationLastUsed(graph.apps),
            .now = Date::now(),
        });
        // Changes the candidates in place, so it must come before their evidence is copied into
        // the map.
        VendorAnnotation::annotate(candidates, &graph, home);
        std::map<std::string, ItemEvidence> evidence;
        for (const auto& candidate : candidates) {
            evidence.emplace(candidate.proposal.displayPath, candidate.evidence);
        }
        for (const auto& [name, size] : caches) {
            // Names the missing cache here, before the lookup in file() would throw for it.
            EXPECT_TRUE(evidence.contains("~/.cache/" + name)) << name;
        }
        return evidence;
    }

    void file(const std::string& cache, ModelVerdict verdict) const {
        // Verdicts live in orvane.sqlite, apart from the storage index from which the evidence is
        // read.
        ModelVerdictStore store(Database::open(session.dataFolder() + "/orvane.sqlite"));
        store.store(verdict, cacheEvidence().at("~/.cache/" + cache));
    }

    // The listed items by path.
    static std::map<std::string, JSONValue> items(const KestrinResult& listed) {
        // Keyed by the display path, such as "~/.cache/ToolA", so that tests can look up both
        // present and absent items.
        std::map<std::string, JSONValue> byPath;
        for (const auto& item : *listed.json()["items"]->arrayValue()) {
            byPath.emplace(*item["path"]->stringValue(), item);
        }
        return byPath;
    }

    // The smallest size, 3'000'000, is also the lower bound the tier test uses for the recommended
    // bytes. Lowering it means lowering that bound.
    const std::vector<std::pair<std::string, std::size_t>> caches{
        {"ToolA", 3'000'000}, {"ToolB", 3'500'000}, {"ToolC", 4'000'000}};
    KestrinSession session;
};

// Only the action, the consequence and the version vary between the tests. The other fields are
// fixed at values that do not by themselves speak against removal, so a tier follows from the
// arguments.
ModelVerdict verdict(ModelDecision action, std::string consequence, std::string version) {
    return ModelVerdict{.category = DataCategory::cache,
                        .risk = RiskLevel::safe,
                        .action = action,
                        .confidence = Confidence::high,
                        .reason = "Rebuilt on demand.",
                        .consequence = std::move(consequence),
                        .modelVersion = std::move(version)};
}

TEST_F(CleanupJudgingTest, ALimitOfNothingCountsNoItemAndNeverLoadsTheModel) {
    const std::string model = models() + "/toy.gguf";
    // Zero and a negative number are both taken as a limit of nothing, not as no limit.
    for (const std::string limit : {"0", "-3"}) {
        // Has to exist before the run starts, or an open during the run would go unseen. Each
        // limit gets its own watch.
        const OpenWatch watch(model);
        const auto listed = session.run(
            {"cleanup", "judge", "--model", model, "--limit", limit, "--no-duplicates"});
        ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
        EXPECT_EQ(judgedCount(listed.err), 0) << limit << ": " << listed.err;
        EXPECT_FALSE(watch.opened()) << limit;
        // The chosen model is still named as the decider, by its file name, though it was never
        // opened: its stored verdicts would count.
        EXPECT_EQ(*listed.json()["decided_by"]->stringValue(), "model file:toy.gguf");
    }
}

TEST_F(CleanupJudgingTest, TheModelIsLoadedForTheItemsItJudges) {
    const std::string model = models() + "/toy.gguf";
    const OpenWatch watch(model);
    const auto listed =
        session.run({"cleanup", "list", "--model", model, "--limit", "1", "--no-duplicates"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_EQ(judgedCount(listed.err), 1) << listed.err;
    EXPECT_TRUE(watch.opened());
    EXPECT_EQ(*listed.json()["decided_by"]->stringValue(), "model file:toy.gguf");
    // The limit bounds how many items are judged, not how many are found: all three caches are
    // still candidates.
    EXPECT_GE(*listed.json()["candidates"]->numberValue(), 3);
    // How many of the items it was asked about got no usable answer, in both places.
    const auto unanswered = listed.json()["unanswered"];
    ASSERT_NE(unanswered, nullptr) << listed.out;
    // Only one item was asked about, so the number is 0 or 1. Either is accepted, as the test does
    // not depend on what the toy model answers.
    EXPECT_TRUE(
        std::regex_match(*unanswered->stringValue(), std::regex("[01] without a usable answer")))
        << *unanswered->stringValue();
    // The same sentence must also stand at the end of a line on standard error.
    EXPECT_NE(listed.err.find(*unanswered->stringValue() + "\n"), std::string::npos) << listed.err;
}

// A file that is no model never answers: the command fails with its load sentence instead
// of naming it as the decider of a list it never judged.
TEST_F(CleanupJudgingTest, AModelThatCannotBeLoadedIsAnError) {
    const std::string corrupt = models() + "/corrupt.gguf";
    // Starts with the four letters that open a real GGUF file, so looking at those alone would not
    // reject it; the failure comes from the attempt to load it.
    session.writeFile(corrupt, "GGUF but not really a model");
    const auto listed =
        session.run({"cleanup", "list", "--model", corrupt, "--limit", "2", "--no-duplicates"});
    EXPECT_EQ(listed.status, 1) << listed.out;
    EXPECT_EQ(listed.json(),
              JSONValue::object(
                  {{"error", "Model failed to load: llama.cpp could not read this GGUF file"}}));
}

// A model file that cannot be loaded fails the command with its load sentence, after the
// count of what it was to judge; every candidate stays unjudged, and the next run asks about
// all of them again but those with a verdict of the same version.
TEST_F(CleanupJudgingTest, OnlyCandidatesWithoutAVerdictOfTheSameVersionAreJudged) {
    // This file is never created. Every run therefore announces its count and then fails to load,
    // so the counts can be compared without a model at work and without new verdicts being stored.
    const std::string model = models() + "/absent.gguf";
    const auto judgeAll = [&](const std::vector<std::string>& limit = {}) {
        std::vector<std::string> arguments{"cleanup", "judge", "--model",
                                           model,     "--all", "--no-duplicates"};
        arguments.insert(arguments.end(), limit.begin(), limit.end());
        const auto judged = session.run(arguments);
        EXPECT_EQ(judged.status, 1) << judged.out << judged.err;
        EXPECT_EQ(judged.json(),
                  JSONValue::object(
                      {{"error", "Model failed to load: Model file is missing or unreadable"}}));
        return judged;
    };
    const auto first = judgeAll();
    const long all = judgedCount(first.err);
    // At least the three caches. Other candidates may be found as well, so the later counts are
    // compared with this number and not with a fixed one.
    ASSERT_GE(all, 3) << first.err;
    const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
    EXPECT_EQ(listed.json()["items"]->arrayValue()->size(), static_cast<std::size_t>(all))
        << "a candidate without an answer stays unjudged";

    // Each run is held to the count of candidates it announced.
    const auto candidatesOf = [&](const KestrinResult&) { return all; };

    // A limit that does not read as a whole number is no limit.
    const struct {
        // "many" is no number and the last row gives "--limit" without a value; both runs judge
        // everything, as if no limit had been given.
        std::vector<std::string> limit;
        std::optional<long> judged; // absent: every candidate of that run
    } limits[] = {{{"--limit", "2"}, 2}, {{"--limit", "many"}, {}}, {{"--limit"}, {}}};
    for (const auto& row : limits) {
        const auto run = judgeAll(row.limit);
        EXPECT_EQ(judgedCount(run.err), row.judged.value_or(candidatesOf(run))) << row.limit.back();
    }

    // The verdicts add up, since all three are filed in the same session. ToolA's belongs to
    // another version and spares the model nothing, ToolB's is the first that counts, and ToolC's
    // makes it two.
    const struct {
        std::string cache;
        std::string version;
        long fewer;
    } cases[] = {
        {"ToolA", "file:other.gguf", 0},
        {"ToolB", "file:absent.gguf", 1},
        {"ToolC", "file:absent.gguf", 2},
    };
    for (const auto& filed : cases) {
        // The version has to be "file:" and the model's file name to match. A verdict to keep the
        // item counts as an answer too, so such an item is not asked about again.
        file(filed.cache, verdict(ModelDecision::keep, "Settings are lost.", filed.version));
        const auto run = judgeAll();
        EXPECT_EQ(judgedCount(run.err), candidatesOf(run) - filed.fewer) << filed.cache;
    }
}

TEST_F(CleanupJudgingTest, StoredVerdictsOfTheModelInUseGiveTheTiers) {
    file("ToolA", verdict(ModelDecision::remove, "Nothing is lost.", "v1"));
    file("ToolB", verdict(ModelDecision::offer, "Its settings are lost.", "v1"));
    file("ToolC", verdict(ModelDecision::keep, "Its settings are lost.", "v1"));
    // A second verdict for the same cache under another version stands beside the first. ToolC is
    // therefore kept by v1 and recommended by the toy model.
    file("ToolC", verdict(ModelDecision::remove, "Nothing is lost.", "file:toy.gguf"));

    const struct {
        std::vector<std::string> arguments;
        std::string decidedBy;
        // A cache that is missing from this map must be missing from the listing. Without a filter
        // the kept item is left out; "--recommended" wins over "--offered" when both are given,
        // and "--all" shows every tier.
        std::map<std::string, std::string> tiers;
    } cases[] = {
        {{"--model-version", "v1"}, "model v1", {{"ToolA", "recommended"}, {"ToolB", "offered"}}},
        {{"--model-version", "v1", "--recommended", "--offered"},
         "model v1",
         {{"ToolA", "recommended"}}},
        {{"--model-version", "v1", "--offered"}, "model v1", {{"ToolB", "offered"}}},
        {{"--model-version", "v1", "--all"},
         "model v1",
         {{"ToolA", "recommended"}, {"ToolB", "offered"}, {"ToolC", "keep"}}},
        // A chosen model's own verdicts decide; "--model-version" is ignored beside it.
        {{"--model", models() + "/toy.gguf", "--model-version", "v1", "--limit", "0", "--all"},
         "model file:toy.gguf",
         {{"ToolA", "unjudged"}, {"ToolB", "unjudged"}, {"ToolC", "recommended"}}},
    };
    for (const auto& row : cases) {
        std::vector<std::string> arguments{"cleanup", "list", "--no-duplicates"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const auto listed = session.run(arguments);
        ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
        EXPECT_EQ(*listed.json()["decided_by"]->stringValue(), row.decidedBy);
        const auto byPath = items(listed);
        for (const auto& [name, size] : caches) {
            const auto found = byPath.find("~/.cache/" + name);
            const auto tier = row.tiers.find(name);
            if (tier == row.tiers.end()) {
                EXPECT_EQ(found, byPath.end()) << name << " listed: " << listed.out;
                continue;
            }
            ASSERT_NE(found, byPath.end()) << name << " not listed: " << listed.out;
            const JSONValue& item = found->second;
            EXPECT_EQ(*item["tier"]->stringValue(), tier->second) << name;
            // An unjudged item names no model, so the checks below do not apply to it.
            if (tier->second == "unjudged") {
                EXPECT_TRUE(item["model"]->isNull());
                continue;
            }
            // Drops the six characters of "model ", so "model file:toy.gguf" is compared as
            // "file:toy.gguf", the version under which the verdict was filed.
            EXPECT_EQ(*item["model"]->stringValue(), row.decidedBy.substr(6)) << name;
            EXPECT_EQ(*item["reason"]->stringValue(), "Rebuilt on demand.");
            EXPECT_FALSE(item["score"]->isNull());
        }
        // The summary counts every recommended proposal, whatever is listed.
        const JSONValue& recommended = *listed.json()["recommended"];
        // One in every row, even where only offered items are listed. For v1 it is ToolA with
        // 3'000'000 bytes and for the toy model ToolC with 4'000'000, so the bound below holds for
        // both.
        EXPECT_EQ(*recommended["count"]->numberValue(), 1) << listed.out;
        EXPECT_GE(*recommended["bytes"]->numberValue(), 3'000'000);
    }
}

} // namespace
} // namespace orvane::testing
