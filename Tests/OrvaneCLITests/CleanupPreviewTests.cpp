#include "CacheHome.hpp"

#include <gtest/gtest.h>
#include <regex>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string toyModel = KESTRIN_TOY_MODEL;

// An index of a home folder with a fresh application cache (held back by the guard) and an
// old one (passed to the model), made by a kept scratch scan of the evidence export; the
// export's lines say which of its candidates the guard holds back.
class CleanupPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        writeCaches(session);

        fs::create_directories(session.root().path() / "out");
        session.environment().push_back("KESTRIN_REUSE_INDEX=");
        const auto exported = session.run({"export-evidence", "out/ev.jsonl", "quick"});
        session.environment().pop_back();
        ASSERT_EQ(exported.status, 0) << exported.out << exported.err;

        // The indexed items come first in the file, as many as the last progress line says.
        std::smatch counted;
        const std::string last = linesOf(exported.err).back();
        ASSERT_TRUE(std::regex_search(last, counted, std::regex(R"(^(\d+) path items)"))) << last;
        candidates = std::stoul(counted[1]);
        const auto lines = linesOf(KestrinSession::readFile(session.root() / "out/ev.jsonl"));
        ASSERT_GE(lines.size(), candidates);
        for (std::size_t i = 0; i < candidates; ++i) {
            const JSONValue object = JSONValue::parse(lines[i]);
            vetoed += object["guard"]->isNull() ? 0 : 1;
        }
        ASSERT_GE(vetoed, 1u);
        ASSERT_LT(vetoed, candidates);
    }

    std::string index() const { return session.root() / "out/ev.jsonl.index.sqlite"; }

    KestrinSession session;
    std::size_t candidates = 0;
    std::size_t vetoed = 0;
};

TEST(CleanupPreviewUsageTest, WithoutAnIndexAndAModelItPrintsItsUsage) {
    const KestrinSession session;
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"cleanup-preview"}, {"cleanup-preview", "index.sqlite"}}) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out,
                  "usage: kestrin cleanup-preview <index.sqlite> <model.gguf> [max items]\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(CleanupPreviewEmptyIndexTest, AnIndexThatIsNotThereIsCreatedEmpty) {
    const KestrinSession session;
    const auto result = session.run({"cleanup-preview", "new.sqlite", toyModel});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out,
              "\n0 candidates, 0 vetoed by guard rails, 0 judged in 0 s (0.00 s/item), "
              "0 without a usable answer\nreleased by the model: 0 items, 0 B on disk\n");
    EXPECT_TRUE(fs::is_regular_file(session.root() / "new.sqlite"));
    EXPECT_FALSE(fs::exists(session.dataFolder()));
}

class CleanupPreviewNothingJudgedTest : public CleanupPreviewTest,
                                        public ::testing::WithParamInterface<std::string> {};

TEST_P(CleanupPreviewNothingJudgedTest, AMaximumOfNoneCountsTheCandidatesWithoutLoadingTheModel) {
    // A model file that would fail to load: judging nothing never tries.
    const auto result = session.run({"cleanup-preview", index(), "no-such-model.gguf", GetParam()});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "\n" + std::to_string(candidates) + " candidates, " +
                              std::to_string(vetoed) +
                              " vetoed by guard rails, 0 judged in 0 s (0.00 s/item), 0 without a "
                              "usable answer\nreleased by the model: 0 items, 0 B on disk\n");
    EXPECT_EQ(result.err, "");
    // The preview stores nothing, and the data folder is never made.
    EXPECT_FALSE(fs::exists(session.dataFolder()));
}

INSTANTIATE_TEST_SUITE_P(Maximums, CleanupPreviewNothingJudgedTest,
                         ::testing::Values("0", "-0", "-3"));

struct JudgedCase {
    const char* name;
    // Relative to the build's toy model; empty for the toy model itself.
    std::string model;
    // Whether every judged item must lack a usable answer.
    bool noAnswer;
};

void PrintTo(const JudgedCase& judged, std::ostream* stream) {
    *stream << judged.name;
}

class CleanupPreviewJudgedTest : public CleanupPreviewTest,
                                 public ::testing::WithParamInterface<JudgedCase> {};

TEST_P(CleanupPreviewJudgedTest, OneItemIsJudgedAndTheSummaryAddsUp) {
    session.environment().push_back("KESTRIN_DEBUG_LLM=");
    session.runOnOneProcessor();
    const std::string model = GetParam().model.empty() ? toyModel : toyModel + GetParam().model;
    const auto result = session.run({"cleanup-preview", index(), model, "1", "ignored"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    const auto lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 3u) << result.out;
    const std::size_t shown = lines.size() - 3;
    EXPECT_LE(shown, 1u) << result.out;
    EXPECT_EQ(lines[shown], "");
    std::smatch summary;
    ASSERT_TRUE(std::regex_match(
        lines[shown + 1], summary,
        std::regex(
            std::to_string(candidates) + " candidates, " + std::to_string(vetoed) +
            R"( vetoed by guard rails, 1 judged in \d+ s \(\d+\.\d\d s/item\), ([01]) without a usable answer)")))
        << lines[shown + 1];
    const bool answered = summary[1] == "0";
    if (GetParam().noAnswer) {
        EXPECT_EQ(summary[1], "1");
        EXPECT_EQ(shown, 0u);
    }
    EXPECT_TRUE(std::regex_match(
        lines[shown + 2],
        std::regex("released by the model: " + std::to_string(shown) + R"( items, .+ on disk)")))
        << lines[shown + 2];
    // A reply that was read is shown on standard error, the prompt on one line.
    if (answered) {
        EXPECT_NE(result.err.find("--- prompt: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\n--- reply: "), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(session.dataFolder()));
}

INSTANTIATE_TEST_SUITE_P(Models, CleanupPreviewJudgedTest,
                         ::testing::Values(JudgedCase{"ToyModel", "", false},
                                           JudgedCase{"MissingModel", ".missing", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane::testing
