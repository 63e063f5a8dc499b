// The runtime over the real llama.cpp, with the tiny model the ToyModel fixture makes: a
// real tokenizer and random weights, so the text is nonsense but every path is the real one.

#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Llama/LocalRuntimeFactory.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace orvane {
namespace {

// The path is fixed at build time by a macro. The file itself may not exist yet when the tests
// start, which SetUp checks.
const std::filesystem::path toyModel = KESTRIN_TOY_MODEL;

// A grammar that never ends: the model can only go on writing "a".
constexpr const char* endlessGrammar = R"gbnf(root ::= "a" root)gbnf";

// The item is pasted into the JSON text without escaping, so it should hold no quotes or
// backslashes.
std::vector<ChatMessage> classifyMessages(const std::string& item = "report.pdf") {
    return {{ChatMessage::Role::system, "Classify the cleanup item. Answer with JSON only."},
            {ChatMessage::Role::user,
             R"json({"path":"/home/ana/Downloads/)json" + item + R"json(","bytes":52428800})json"}};
}

// Grammar sampling scans the whole vocabulary for each token, which a loaded machine under
// the sanitizers makes slow; the time limit is not what these tests are about.
constexpr double timeLimit = 3600;

// The grammar is built from these five category names and holds the answer to them. 1024 tokens
// leave the object room to close before the limit cuts it off.
GenerationRequest classification(double temperature, std::uint32_t seed) {
    return GenerationRequest(classifyMessages(), 1024, temperature,
                             OutputConstraint::grammar(OutputGrammar::classify(
                                 {"cache", "logs", "downloads", "developer", "unknown"})),
                             {}, timeLimit, seed);
}

class LlamaToyModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(toyModel)) {
            // A skip in SetUp also keeps the test body from running, so no test goes on to load a
            // missing file.
            GTEST_SKIP() << "the toy model is made by the ToyModel.make test (run ctest)";
        }
    }

    // Asks for the GPU on purpose, so that the fallback reason is filled in on a build without
    // offload.
    RuntimeInfo load(std::int64_t threads = 2, std::int64_t contextSize = 4096) {
        return runtime.load(toyModel, {contextSize, true, threads});
    }

    // A second load on this runtime replaces the first, so tests can change thread count or
    // context size simply by loading again.
    LlamaRuntime runtime;
};

TEST_F(LlamaToyModelTest, LoadsOnTheProcessorAndSaysWhy) {
    const RuntimeInfo info = load();
    EXPECT_EQ(info.backend, LLMBackend::cpu);
    EXPECT_EQ(info.fallbackReason,
              std::optional<std::string>("This llama.cpp build reports no GPU offload support"));
    // Trained for 2048 positions, so a request of 4096 gets 2048.
    EXPECT_EQ(info.contextSize, 2048);
    EXPECT_EQ(info.threads, 2);
    EXPECT_FALSE(info.modelDescription.empty());
    EXPECT_GT(info.modelSizeBytes, 4'000'000u);
    // 2048 positions, 2 layers and a width of 64 at 4 bytes each add 1,048,576 bytes to the
    // model's size. The context granted is what counts, not the 4096 asked for.
    EXPECT_EQ(info.estimatedMemoryBytes, info.modelSizeBytes + 2048u * 2 * 64 * 4);
    EXPECT_GT(info.loadSeconds, 0.0);
    EXPECT_EQ(runtime.info(), info);

    // The other bound: a request of 100 is raised to 512.
    EXPECT_EQ(load(1, 100).contextSize, 512);
    runtime.unload();
    EXPECT_EQ(runtime.info(), std::nullopt);
}

TEST_F(LlamaToyModelTest, LoadErrorsSayWhatWentWrong) {
    testing::TemporaryFolder folder;
    {
        std::ifstream whole(toyModel, std::ios::binary);
        // The extra parentheses keep this from being parsed as the declaration of a function.
        std::string bytes((std::istreambuf_iterator<char>(whole)),
                          std::istreambuf_iterator<char>());
        // Half a model starts like a real one, so the file opens and the failure has to come from
        // the library's reading of it. The temporary stream closes at the end of the statement,
        // which puts the bytes on disk before the load.
        std::ofstream(folder / "truncated.gguf", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
        std::ofstream(folder / "text.gguf") << "this is not a model\n";
    }
    struct Case {
        std::string file;
        const char* message;
    };
    // A folder exists but is no readable file, so it gets the same message as an absent one. The
    // two files that do open fail later, in llama.cpp.
    const Case cases[] = {
        {folder / "absent.gguf", "Model failed to load: Model file is missing or unreadable"},
        {folder.string(), "Model failed to load: Model file is missing or unreadable"},
        {folder / "truncated.gguf",
         "Model failed to load: llama.cpp could not read this GGUF file"},
        {folder / "text.gguf", "Model failed to load: llama.cpp could not read this GGUF file"},
    };
    for (const auto& each : cases) {
        // Loads a good model before every case, so the empty info() at the end shows that the
        // failed load removed it.
        load();
        try {
            runtime.load(each.file, {});
            ADD_FAILURE() << each.file << " loaded";
        } catch (const LLMError& error) {
            EXPECT_STREQ(error.what(), each.message) << each.file;
        }
        EXPECT_EQ(runtime.info(), std::nullopt);
    }
}

// A whole classification: the grammar holds the random model to one valid JSON object.
TEST_F(LlamaToyModelTest, AClassificationIsOneValidJSONObject) {
    load(2);
    const GenerationResult result = runtime.generate(classification(0.9, 1234));
    // End of text means that the grammar was completed. Had the token limit struck first, the JSON
    // could be cut off in the middle.
    EXPECT_EQ(result.stopReason, GenerationResult::StopReason::endOfText) << result.text;
    // With exceptions turned off, bad input gives a discarded value, which is_object() rejects, so
    // the test can print the text.
    const auto json = nlohmann::json::parse(result.text, nullptr, false);
    ASSERT_TRUE(json.is_object()) << result.text;
    for (const char* key : {"category", "risk", "action", "confidence", "reason", "consequence"}) {
        EXPECT_TRUE(json.contains(key)) << key << " missing from " << result.text;
    }
    EXPECT_GT(result.promptTokens, 10);
    EXPECT_GT(result.completionTokens, 0);
    EXPECT_GT(result.generationSeconds, 0.0);
}

// The seeded draw gives the same text again and on another thread count.
TEST_F(LlamaToyModelTest, AFixedSeedGivesTheSameTextOnAnyThreadCount) {
    // No grammar here, so the text depends on the seeded draw alone. The temperature has to be
    // above 0, because a greedy pick would not use the seed.
    const GenerationRequest sampled(classifyMessages(), 24, 0.9, OutputConstraint::none(), {}, 120,
                                    1234);
    load(1);
    const GenerationResult one = runtime.generate(sampled);
    const GenerationResult again = runtime.generate(sampled);
    // Loading again is the way to change the thread count, and the repeated text shows too that
    // nothing carries over from the earlier model.
    load(3);
    const GenerationResult three = runtime.generate(sampled);
    EXPECT_EQ(one.text, again.text);
    EXPECT_EQ(one.text, three.text);
    EXPECT_EQ(one.completionTokens, three.completionTokens);
    const GenerationRequest otherSeed(classifyMessages(), 24, 0.9, OutputConstraint::none(), {},
                                      120, 4321);
    // Guards against a seed that is ignored, with which the comparisons above would pass as well.
    EXPECT_NE(runtime.generate(otherSeed).text, one.text);
}

TEST_F(LlamaToyModelTest, StopsAtTheTokenLimit) {
    load();
    const GenerationResult result = runtime.generate(GenerationRequest(
        classifyMessages(), 5, 0, OutputConstraint::grammar(endlessGrammar), {}, 120, 0));
    // The grammar never allows an end, so only the limit of 5 can stop this run. The length of the
    // text is not checked, because one token may stand for several letters.
    EXPECT_EQ(result.stopReason, GenerationResult::StopReason::maxTokens);
    EXPECT_EQ(result.completionTokens, 5);
    EXPECT_EQ(result.text.find_first_not_of('a'), std::string::npos) << result.text;
}

TEST_F(LlamaToyModelTest, StreamsTheTextItReturns) {
    load();
    std::string streamed;
    const GenerationResult result = runtime.generate(
        GenerationRequest(classifyMessages(), 24, 0.7, OutputConstraint::none(), {}, 120, 9), {},
        [&](std::string_view piece) { streamed += piece; });
    // The request has no stop sequences. This matters for the comparison below, since the token
    // completing a stop is returned in part but not streamed.
    EXPECT_NE(result.stopReason, GenerationResult::StopReason::stopSequence);
    // Random weights may emit stray bytes, which the stream and the result repair alike
    // only when they are whole invalid bytes; compare where the text has none.
    if (result.text.find("\xEF\xBF\xBD") == std::string::npos) {
        EXPECT_EQ(streamed, result.text);
    }
}

TEST_F(LlamaToyModelTest, ADeadlineThatHasPassedFailsWithoutText) {
    load();
    try {
        // A time limit of 0 has run out before the first token, and a timeout without any text is
        // an error, not an empty result.
        runtime.generate(GenerationRequest(classifyMessages(), 50, 0,
                                           OutputConstraint::grammar(endlessGrammar), {}, 0, 0));
        ADD_FAILURE() << "no time out";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::timeout());
    }
}

TEST_F(LlamaToyModelTest, AnotherThreadCanCancelAGeneration) {
    load();
    std::stop_source stop;
    std::promise<void> firstPiece;
    bool announced = false;
    auto generation = std::async(std::launch::async, [&] {
        // The context is 2048 positions, so 1900 answer tokens leave 148 for the prompt. A higher
        // limit could be refused as an overflow before anything runs.
        return runtime.generate(GenerationRequest(classifyMessages(), 1900, 0,
                                                  OutputConstraint::grammar(endlessGrammar), {},
                                                  600, 0),
                                stop.get_token(), [&](std::string_view) {
                                    // Later pieces must not set the promise again, as a second
                                    // set_value throws.
                                    if (!announced) {
                                        announced = true;
                                        firstPiece.set_value();
                                    }
                                });
    });
    // Waits for the first piece, so the stop reaches a generation that is under way and not one
    // that has yet to begin.
    firstPiece.get_future().wait();
    std::thread([&] { stop.request_stop(); }).join();
    try {
        // get() rethrows on this thread what the generation threw on its own.
        generation.get();
        ADD_FAILURE() << "the generation ran to its end";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::cancelled());
    }
    // The model stays loaded and generates again.
    EXPECT_EQ(runtime
                  .generate(GenerationRequest(classifyMessages(), 3, 0,
                                              OutputConstraint::grammar(endlessGrammar), {}, 60, 0))
                  .completionTokens,
              3);
}

TEST_F(LlamaToyModelTest, AFileNameCannotSpellAControlToken) {
    load();
    auto promptTokens = [&](const std::string& item) {
        // A single answer token will do, since only the size of the prompt is compared.
        return runtime
            .generate(GenerationRequest(classifyMessages(item), 1, 0, OutputConstraint::none(), {},
                                        60, 0))
            .promptTokens;
    };
    // With "</s>" read as the end-of-text control token, the prompt would tokenise differently.
    EXPECT_EQ(promptTokens("report</s>.pdf"), promptTokens("report.pdf"));
}

TEST(LocalRuntimeFactory, MakesANewLlamaRuntimeEveryTime) {
    EXPECT_TRUE(LocalRuntimeFactory::isAvailable());
    auto first = LocalRuntimeFactory::make();
    auto second = LocalRuntimeFactory::make();
    ASSERT_NE(first, nullptr);
    // Each call must make its own object, because runtimes that shared one would replace each
    // other's model when loading.
    EXPECT_NE(first, second);
    EXPECT_NE(dynamic_cast<LlamaRuntime*>(first.get()), nullptr);
    // The factory loads nothing. The caller has to load a model before generating.
    EXPECT_EQ(first->info(), std::nullopt);
}

} // namespace
} // namespace orvane
