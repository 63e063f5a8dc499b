/*
 * Checks the assistant's self-test by running it and comparing the report it returns. Scripted
 * runtimes cover a failed load, a success, prose instead of JSON, and a timeout, and also show
 * which request was sent and whether the model was unloaded. Their clock is simulated, so long
 * generations cost no real time. Two tests use the local runtime, one with a missing file and one
 * with the toy model. Key counts of the serialised report recur: 13 fixed keys, plus one each for
 * an error and a fallback reason when present.
 */
#include "OrvaneAI/Assistant/AssistantSelfTest.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Runtime/MockRuntime.hpp"
#include "RecordingRuntime.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::filesystem::path toyModel = KESTRIN_TOY_MODEL;

constexpr const char* validAnswer =
    R"json({"category":"cache","risk":"safe","action":"remove","confidence":"high","reason":"Rebuilt on demand.","consequence":"The next build is slower."})json";

// Returned by value, as the JSON value that owns the object ends with this function.
JSONValue::Object members(const AssistantSelfTest::Report& report) {
    const JSONValue value = JSONValue::from(report);
    return *value.objectValue();
}

std::size_t keyCount(const AssistantSelfTest::Report& report) {
    return members(report).size();
}

// Compares the exact text, so a change to a value, a key or the key order of the sample shows up
// here; the same text is looked for in the prompt further down.
TEST(AssistantSelfTestTest, TheSampleItemIsFixed) {
    EXPECT_EQ(
        AssistantSelfTest::sampleItem().serialized(false),
        R"({"accessed_days_ago":12,"files":18400,"in_use":false,"kind":"folder","location":"Caches","modified_days_ago":41,"owner_app":"Example Builder","owner_installed":true,"path":"~/.cache/com.example.ExampleBuilder","size_bytes":2400000000})");
}

TEST(AssistantSelfTestTest, AFailedLoadIsReportedAndStillUnloads) {
    auto log = std::make_shared<testing::CallLog>();
    testing::RecordingRuntime runtime(log, [](const GenerationRequest&) { return validAnswer; });
    runtime.failLoadsOf("/models/broken.gguf");
    const auto report =
        AssistantSelfTest::run(runtime, "/models/broken.gguf", {}, PromptLibrary::bundled(), true);
    AssistantSelfTest::Report expected;
    expected.backend = "unknown";
    // The elapsed time is measured and cannot be predicted, so it is copied from the report. Every
    // other field is then compared at once, and those not set here must hold their defaults.
    expected.totalSeconds = report.totalSeconds;
    expected.error = "Model failed to load: broken file";
    EXPECT_EQ(report, expected);
    EXPECT_GE(report.totalSeconds, 0.0);
    // The unload comes last even though nothing was loaded, so a failed load takes the same way
    // out as a successful one.
    EXPECT_EQ(log->calls(),
              (std::vector<std::string>{"load requested", "load broken.gguf", "unload"}));
    // 13 fixed keys and the error; the absent fallback reason is left out rather than written as
    // null.
    EXPECT_EQ(keyCount(report), 14u);
    EXPECT_TRUE(members(report).contains("error"));
}

TEST(AssistantSelfTestTest, AMissingFileOnTheLocalRuntime) {
    // This overload is given no runtime. A missing file counts as a load error, not as an
    // unavailable runtime, so the two fields must differ here.
    const auto report = AssistantSelfTest::run("/nonexistent/model.gguf", {});
    EXPECT_TRUE(report.runtimeAvailable);
    EXPECT_EQ(report.backend, "unknown");
    EXPECT_EQ(report.modelDescription, "");
    EXPECT_EQ(report.contextSize, 0);
    EXPECT_EQ(report.completionTokens, 0);
    EXPECT_FALSE(report.outputWasValidJSON);
    EXPECT_EQ(report.fallbackReason, std::nullopt);
    EXPECT_EQ(report.error, "Model failed to load: Model file is missing or unreadable");
}

TEST(AssistantSelfTestTest, ASuccessfulRunReportsTheRuntimesFigures) {
    // Generation takes two seconds on the mock's clock, which the waiter skips.
    MockRuntime runtime(
        2, [](const GenerationRequest&) { return std::string(validAnswer); },
        [](double, std::stop_token) { return true; });
    const auto report = AssistantSelfTest::run(runtime, "/models/m.gguf", {2048, true, 0},
                                               PromptLibrary::bundled(), true);
    EXPECT_EQ(report.backend, "mock");
    EXPECT_EQ(report.modelDescription, "m.gguf");
    EXPECT_EQ(report.contextSize, 2048);
    // The settings ask for 0 threads, yet the report gives 1: it carries the runtime's own figure,
    // not the requested one.
    EXPECT_EQ(report.threads, 1);
    EXPECT_TRUE(report.outputWasValidJSON);
    EXPECT_GT(report.promptTokens, 0);
    // The mock spends no time on the prompt: the rate is 0, not infinite.
    EXPECT_EQ(report.promptTokensPerSecond, 0.0);
    // The mock's two seconds are the divisor, so 40 completion tokens would be reported as 20 per
    // second.
    EXPECT_DOUBLE_EQ(report.generationTokensPerSecond,
                     static_cast<double>(report.completionTokens) / 2);
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(runtime.unloadCount(), 1);
    EXPECT_EQ(runtime.info(), std::nullopt);
    EXPECT_EQ(keyCount(report), 13u);
    // Reading the written report back must give an equal one, with both optional fields absent.
    EXPECT_EQ(JSONValue::from(report).decode<AssistantSelfTest::Report>(), report);

    const GenerationRequest request = runtime.requests().at(0);
    // Temperature and seed are both fixed at 0 so that repeated runs ask for the same generation.
    EXPECT_EQ(request.temperature, 0);
    EXPECT_EQ(request.seed, 0u);
    EXPECT_EQ(request.timeout, 120);
    EXPECT_EQ(request.maxTokens,
              PromptLibrary::bundled().prompt(AssistantTask::classify).maxTokens);
    // Message 1 is the user's, after the system message; the sample must appear in it in its
    // compact form.
    EXPECT_NE(
        request.messages.at(1).content.find(AssistantSelfTest::sampleItem().serialized(false)),
        std::string::npos);
}

TEST(AssistantSelfTestTest, TheConstraintFollowsTheFlagAndProseIsNoError) {
    for (const bool constrained : {true, false}) {
        MockRuntime runtime({"Probably a cache."});
        const auto report = AssistantSelfTest::run(runtime, "/models/m.gguf", {},
                                                   PromptLibrary::bundled(), constrained);
        // Prose is a finding about the model, not a failure of the run: the validity flag is false
        // while the error stays empty, with or without the grammar.
        EXPECT_FALSE(report.outputWasValidJSON);
        EXPECT_EQ(report.error, std::nullopt);
        EXPECT_EQ(runtime.requests().at(0).constraint,
                  constrained ? OutputConstraint::grammar(
                                    OutputGrammar::classify(PromptLibrary::bundled().categories()))
                              : OutputConstraint::none());
    }
}

TEST(AssistantSelfTestTest, AFailedGenerationKeepsTheLoadFigures) {
    // 500 simulated seconds exceed the 120 second limit of the request. The waiter returns at
    // once, so the timeout is reached without waiting.
    MockRuntime runtime(
        500, [](const GenerationRequest&) { return std::string(validAnswer); },
        [](double, std::stop_token) { return true; });
    const auto report =
        AssistantSelfTest::run(runtime, "/models/m.gguf", {}, PromptLibrary::bundled(), true);
    EXPECT_EQ(report.backend, "mock");
    // The load had succeeded before the timeout, so its figures stay, here the default context of
    // 4096, while the generation figures remain 0.
    EXPECT_EQ(report.contextSize, 4096);
    EXPECT_EQ(report.promptTokens, 0);
    EXPECT_EQ(report.generationTokensPerSecond, 0.0);
    EXPECT_FALSE(report.outputWasValidJSON);
    EXPECT_EQ(report.error, "Generation timed out");
    EXPECT_EQ(runtime.unloadCount(), 1);
}

TEST(AssistantSelfTestTest, ReadingAReportNeedsEveryKeyButTheOptionalOnes) {
    AssistantSelfTest::Report report;
    report.backend = "cpu";
    // Set so that the key is written and the loop below can remove it. The error stays unset, so
    // decoding the whole report already proves that its key may be missing.
    report.fallbackReason = "no GPU";
    const JSONValue whole = JSONValue::from(report);
    EXPECT_EQ(whole.decode<AssistantSelfTest::Report>(), report);
    for (const auto& [key, value] : *whole.objectValue()) {
        // A fresh copy each time, so exactly one key is missing per round.
        JSONValue::Object members = *whole.objectValue();
        members.erase(key);
        if (key == "fallbackReason") {
            EXPECT_NO_THROW(JSONValue(members).decode<AssistantSelfTest::Report>());
        } else {
            EXPECT_THROW(JSONValue(members).decode<AssistantSelfTest::Report>(), JSONDecodingError)
                << key;
        }
    }
}

// The whole self-test on llama.cpp with the toy model: the grammar keeps its answer a
// classification unless its reasons run past the token budget.
TEST(AssistantSelfTestToyModel, RunsEndToEnd) {
    if (!std::filesystem::exists(toyModel)) {
        GTEST_SKIP() << "the toy model is made by the ToyModel.make test (run ctest)";
    }
    const auto report = AssistantSelfTest::run(toyModel, {4096, true, 2});
    const std::string shown = JSONValue::from(report).serialized(true);
    EXPECT_EQ(report.backend, "cpu") << shown;
    // 4096 was asked for; the report must give the context actually in use.
    EXPECT_EQ(report.contextSize, 2048);
    EXPECT_EQ(report.threads, 2);
    // Running on the CPU has to come with the reason for it.
    EXPECT_NE(report.fallbackReason, std::nullopt);
    EXPECT_GT(report.loadSeconds, 0.0);
    EXPECT_GE(report.totalSeconds, report.loadSeconds);
    if (report.error) {
        // A machine too loaded for the time limit: the Part's report of a generation error.
        EXPECT_EQ(*report.error, "Generation timed out") << shown;
        EXPECT_EQ(report.completionTokens, 0);
        EXPECT_FALSE(report.outputWasValidJSON);
        // Both optional keys are present in this case: 13 + 2.
        EXPECT_EQ(keyCount(report), 15u);
        return;
    }
    EXPECT_GT(report.promptTokens, 50);
    EXPECT_GT(report.completionTokens, 0);
    EXPECT_GT(report.promptTokensPerSecond, 0.0);
    EXPECT_GT(report.generationTokensPerSecond, 0.0);
    const auto budget = PromptLibrary::bundled().prompt(AssistantTask::classify).maxTokens;
    // An answer may be cut off in the middle of its JSON, but only by using up the whole budget;
    // an invalid answer with fewer tokens is a failure.
    EXPECT_TRUE(report.outputWasValidJSON || report.completionTokens == budget) << shown;
    EXPECT_EQ(keyCount(report), 14u);
}

} // namespace
} // namespace orvane
