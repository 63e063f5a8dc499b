/*
 * Runs LlamaRuntime::generate against LlamaFake, which stands in for the llama library, so each
 * answer the library gives can be scripted. A test sets sampled tokens, token pieces, process
 * results or hooks on the fake, generates, and then compares the result or the thrown LLMError
 * with what the fake recorded. The fixture loads its model on the first call of runtime(), so a
 * test that counts batches or events makes that call first and clears the records. Time comes from
 * the fixture's clock, which stands still unless a test's hook moves it, so timeouts and timings
 * are exact.
 */
#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAITests/LlamaFake.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeEntry;
using testing::LlamaFake;

// The defaults show up again in later expectations: temperature 0 selects the greedy sampler, the
// closing 7 is the seed seen as "distribution 7", and both message texts are six characters long,
// which the template length test counts on.
GenerationRequest request(std::int64_t maxTokens = 16, std::vector<std::string> stop = {},
                          OutputConstraint constraint = OutputConstraint::none(),
                          double temperature = 0, double timeout = 60) {
    return GenerationRequest(
        {{ChatMessage::Role::system, "Judge."}, {ChatMessage::Role::user, "a file"}}, maxTokens,
        temperature, std::move(constraint), std::move(stop), timeout, 7);
}

class LlamaRuntimeGenerationTest : public ::testing::Test {
protected:
    LlamaRuntimeGenerationTest() {
        folder.writeFile("model.gguf", 16);
        // Joined, the four pieces read {"a":1} tail. The closing brace sits at the end of token
        // 12, behind other text, so a stop on "}" has to cut inside a piece.
        fake.pieces = {{10, "{"}, {11, "\"a\""}, {12, ":1}"}, {13, " tail"}};
    }

    // Builds the runtime and loads the model once, on first use, so a test can still change the
    // fake beforehand. After an unload it hands back the same empty runtime and does not load
    // again, which the unload tests need when they ask for info().
    LlamaRuntime& runtime() {
        if (!runtime_) {
            runtime_ = std::make_unique<LlamaRuntime>(
                fake.api(), [this] { return clock.load(); },
                platform::ProcessorCores{std::nullopt, 4, 8, std::nullopt, std::nullopt});
            runtime_->load(folder.path() / "model.gguf", {4096, false, 2});
        }
        return *runtime_;
    }

    // Passes a default stop token, which can never be triggered. Tests that cancel call
    // runtime().generate themselves.
    GenerationResult generate(const GenerationRequest& generation,
                              const LLMRuntime::TokenCallback& onToken = {}) {
        return runtime().generate(generation, {}, onToken);
    }

    // The error of a generation that must fail.
    LLMError failure(const GenerationRequest& generation) {
        try {
            generate(generation);
        } catch (const LLMError& error) {
            return error;
        }
        // Recording a failure does not end the test, so a value must still be returned. Exceptions
        // of other types are not caught here and reach the test.
        ADD_FAILURE() << "the generation did not fail";
        return LLMError::notLoaded();
    }

    testing::TemporaryFolder folder;
    LlamaFake fake;
    // Atomic because the unload test runs generations on other threads, and these read the same
    // clock.
    std::atomic<double> clock{1000.0};
    // Declared last so that it is destroyed first: dropping a runtime frees its context and model
    // through the fake, which must still exist then.
    std::unique_ptr<LlamaRuntime> runtime_;
};

TEST_F(LlamaRuntimeGenerationTest, NeedsALoadedModel) {
    LlamaRuntime empty(fake.api(), [] { return 0.0; }, {});
    try {
        empty.generate(request());
        ADD_FAILURE() << "generated without a model";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::notLoaded());
    }
}

TEST_F(LlamaRuntimeGenerationTest, FeedsThePromptInSlicesOfTheBatchSizeWithOneLogitsEntry) {
    // 1100 tokens make slices of 512, 512 and 76. The one scripted token then adds a fourth batch,
    // and when the script runs out the generation ends as end of text.
    fake.promptTokenCount = 1100;
    fake.sampled = {10};
    runtime();
    fake.processedBatches.clear();
    generate(request(4, {}, OutputConstraint::none()));

    // Must be an ASSERT, since the loop below indexes three batches.
    ASSERT_GE(fake.processedBatches.size(), 3u);
    std::vector<std::size_t> sizes;
    std::int32_t expectedPosition = 0;
    int logitsEntries = 0;
    for (std::size_t slice = 0; slice < 3; ++slice) {
        sizes.push_back(fake.processedBatches[slice].size());
        for (const FakeEntry& entry : fake.processedBatches[slice]) {
            // The counter runs on across slices, so a slice that restarted at position 0 would
            // fail here.
            EXPECT_EQ(entry.position, expectedPosition++);
            logitsEntries += entry.logits ? 1 : 0;
        }
    }
    EXPECT_THAT(sizes, ElementsAre(512, 512, 76));
    // Of all 1100 prompt entries only the last asks for logits, because the first answer token is
    // sampled from there.
    EXPECT_EQ(logitsEntries, 1);
    EXPECT_TRUE(fake.processedBatches[2].back().logits);

    // The generated token goes back at the next position, with its logits.
    ASSERT_EQ(fake.processedBatches.size(), 4u);
    ASSERT_EQ(fake.processedBatches[3].size(), 1u);
    EXPECT_EQ(fake.processedBatches[3][0].token, 10);
    EXPECT_EQ(fake.processedBatches[3][0].position, 1100);
    EXPECT_TRUE(fake.processedBatches[3][0].logits);
}

TEST_F(LlamaRuntimeGenerationTest, ASmallPromptIsOneSlice) {
    // Exactly one full batch, the edge at which a wrong bound would send an empty second slice.
    // Nothing is scripted to be sampled, so no token is fed back and the prompt's batch stays the
    // only one.
    fake.promptTokenCount = 512;
    runtime();
    fake.processedBatches.clear();
    generate(request());
    ASSERT_EQ(fake.processedBatches.size(), 1u);
    EXPECT_EQ(fake.processedBatches[0].size(), 512u);
    EXPECT_TRUE(fake.processedBatches[0].back().logits);
}

TEST_F(LlamaRuntimeGenerationTest, EveryResultCodeOfProcessingHasItsError) {
    // Code 2 stands for an abort and has two meanings: cancelled if the caller's stop was
    // requested, otherwise a timeout. Code 1 has a message of its own, and the remaining codes are
    // reported by number.
    struct Case {
        std::int32_t code;
        bool cancelled;
        LLMError expected;
    };
    const Case cases[] = {
        {1, false, LLMError::generationFailed("Context window is full")},
        {2, false, LLMError::timeout()},
        {2, true, LLMError::cancelled()},
        {-1, false, LLMError::generationFailed("llama_process returned -1")},
        {-2, false, LLMError::generationFailed("llama_process returned -2")},
        {3, false, LLMError::generationFailed("llama_process returned 3")},
    };
    for (const auto& each : cases) {
        for (const bool duringPrompt : {true, false}) {
            LlamaFake local;
            local.sampled = {10, 11};
            local.pieces = {{10, "a"}, {11, "b"}};
            // The results are used up one per process call. A leading 0 lets the prompt through,
            // so the code under test hits the step that feeds back token 10.
            local.processResults = duringPrompt ? std::deque<std::int32_t>{each.code}
                                                : std::deque<std::int32_t>{0, each.code};
            std::stop_source stop;
            if (each.cancelled) {
                // The caller cancels while the library works; the library then reports an abort.
                local.duringProcess = [&stop](bool (*)(void*), void*) { stop.request_stop(); };
            }
            // This clock never moves, so the timeout expected for code 2 must follow from the code
            // itself and not from a deadline that has passed.
            LlamaRuntime runtime(local.api(), [] { return 0.0; }, {});
            runtime.load(folder.path() / "model.gguf", {4096, false, 1});
            try {
                runtime.generate(request(), stop.get_token());
                ADD_FAILURE() << each.code;
            } catch (const LLMError& error) {
                EXPECT_EQ(error, each.expected) << each.code << " " << duringPrompt;
            }
            // A failed generation must take its abort callback, batch and sampler chain with it,
            // yet leave the model loaded for the next request.
            EXPECT_FALSE(local.abortCallbackInstalled);
            EXPECT_EQ(local.liveBatches, 0);
            EXPECT_EQ(local.liveChains, 0);
            EXPECT_TRUE(runtime.info().has_value());
        }
    }
}

TEST_F(LlamaRuntimeGenerationTest, BatchRefusalsAreGenerationFailures) {
    fake.addTokenResult = [](std::int32_t) { return -3; };
    EXPECT_EQ(failure(request()), LLMError::generationFailed("Batch rejected a token (-3)"));

    // An empty hook lets tokens in again. Otherwise the token refusal would come up a second time
    // and the position check would not be reached.
    fake.addTokenResult = {};
    fake.positionsAccepted = false;
    EXPECT_EQ(failure(request()), LLMError::generationFailed("Batch rejected a position"));
}

TEST_F(LlamaRuntimeGenerationTest, MissingLibraryObjectsAreGenerationFailures) {
    fake.batchAvailable = false;
    EXPECT_EQ(failure(request()), LLMError::generationFailed("Batch allocation failed"));
    // Each switch is set back before the next case, so that every failure has a single cause.
    fake.batchAvailable = true;

    fake.chainAvailable = false;
    EXPECT_EQ(failure(request()), LLMError::generationFailed("Sampler initialisation failed"));
    EXPECT_EQ(fake.liveBatches, 0);
    fake.chainAvailable = true;

    // A prompt of zero tokens counts as a failed tokenisation, not as an empty prompt to generate
    // from.
    fake.promptTokenCount = 0;
    EXPECT_EQ(failure(request()), LLMError::generationFailed("Tokenisation failed"));
}

TEST_F(LlamaRuntimeGenerationTest, ARejectedGrammarFreesTheChain) {
    fake.grammarAccepted = false;
    EXPECT_EQ(failure(request(16, {}, OutputConstraint::grammar("root ::= x"))),
              LLMError::invalidGrammar());
    // The grammar is refused while the chain is being put together, so the error path has to free
    // a half-built chain as well as the batch.
    EXPECT_EQ(fake.liveChains, 0);
    EXPECT_EQ(fake.liveBatches, 0);
}

TEST_F(LlamaRuntimeGenerationTest, TheSamplerChainFollowsTheTemperatureAndConstraint) {
    // The grammar goes ahead of the sampler that picks the token, so the pick is made among tokens
    // the grammar allows. Above temperature 0 the greedy pick gives way to top-k, top-p,
    // temperature and a seeded draw, in that order.
    generate(request(1, {}, OutputConstraint::grammar("root ::= \"a\""), 0));
    EXPECT_THAT(fake.chain, ElementsAre("grammar(root):root ::= \"a\"", "greedy"));

    // The fake appends to this list with each generation, so it is emptied between them.
    fake.chain.clear();
    generate(request(1, {}, OutputConstraint::none(), 0.5));
    EXPECT_THAT(fake.chain, ElementsAre("top-k 40", "top-p 0.900000 1", "temperature 0.500000",
                                        "distribution 7"));

    fake.chain.clear();
    generate(request(1, {}, OutputConstraint::jsonObject(), 0));
    EXPECT_THAT(
        fake.chain,
        ElementsAre("grammar(root):" + std::string(OutputGrammar::genericObject), "greedy"));
}

TEST_F(LlamaRuntimeGenerationTest, RetriesTokenisationWithTheCapacityAskedFor) {
    fake.promptTokenCount = 3000;
    fake.sampled = {10};
    const GenerationResult result = generate(request(1));
    EXPECT_EQ(result.promptTokens, 3000);
    // Two recorded texts mean that the first buffer was too small for 3000 tokens and the same
    // prompt was tokenised again with enough room.
    EXPECT_EQ(fake.tokenizedTexts.size(), 2u);
}

TEST_F(LlamaRuntimeGenerationTest, APromptThatLeavesNoRoomForTheAnswerOverflows) {
    fake.promptTokenCount = 3000;
    // Prompt and answer limit must fit the context together: 3000 + 1200 = 4200 exceeds 4096,
    // while 3000 + 1096 below fills it exactly and is accepted.
    EXPECT_EQ(failure(request(1200)), LLMError::contextOverflow(3000, 4096));
    fake.sampled = {10};
    EXPECT_NO_THROW(generate(request(1096)));
}

TEST_F(LlamaRuntimeGenerationTest, StopsForEachOfItsReasons) {
    struct Case {
        std::deque<LlamaToken> sampled;
        std::int64_t maxTokens;
        std::vector<std::string> stop;
        GenerationResult::StopReason reason;
        const char* text;
        std::int64_t completionTokens;
    };
    using Reason = GenerationResult::StopReason;
    // A limit of 0 or -5 acts as 1. Empty stop sequences are ignored, since they would match
    // everywhere. The token that completes a stop is counted although the text is cut before the
    // match, hence 3 tokens for {"a":1. With "zz", "}" and ":" the cut falls at "}" even though
    // ":" comes earlier in the text: the order of the list decides, not the position.
    const Case cases[] = {
        {{10, 11, 12, 13}, 16, {}, Reason::endOfText, "{\"a\":1} tail", 4},
        {{LlamaFake::endOfGeneration}, 16, {}, Reason::endOfText, "", 0},
        {{10, 11, 12, 13}, 2, {}, Reason::maxTokens, "{\"a\"", 2},
        {{10, 11, 12, 13}, 0, {}, Reason::maxTokens, "{", 1},
        {{10, 11, 12, 13}, -5, {}, Reason::maxTokens, "{", 1},
        {{10, 11, 12, 13}, 16, {"}"}, Reason::stopSequence, "{\"a\":1", 3},
        {{10, 11, 12, 13}, 16, {"", "}"}, Reason::stopSequence, "{\"a\":1", 3},
        {{10, 11, 12, 13}, 16, {"zz", "}", ":"}, Reason::stopSequence, "{\"a\":1", 3},
        {{10, 11, 12, 13}, 16, {""}, Reason::endOfText, "{\"a\":1} tail", 4},
    };
    for (const auto& each : cases) {
        // Replaces whatever the previous case left unsampled, as the cases limited by maxTokens do
        // not use up their script.
        fake.sampled = each.sampled;
        const GenerationResult result = generate(request(each.maxTokens, each.stop));
        EXPECT_EQ(result.stopReason, each.reason) << each.text;
        EXPECT_EQ(result.text, each.text);
        EXPECT_EQ(result.completionTokens, each.completionTokens) << each.text;
        EXPECT_EQ(result.promptTokens, 10);
    }
}

TEST_F(LlamaRuntimeGenerationTest, AnEndOfGenerationTokenIsNotFedBackNorRendered) {
    fake.sampled = {10, LlamaFake::endOfGeneration};
    runtime();
    fake.processedBatches.clear();
    generate(request());
    // One batch for the prompt and one for token 10. Feeding back the end token would make a
    // third.
    ASSERT_EQ(fake.processedBatches.size(), 2u);
    EXPECT_EQ(fake.processedBatches[1][0].token, 10);
}

TEST_F(LlamaRuntimeGenerationTest, TimesOutKeepingTheTextSoFarOrFailsWithoutText) {
    runtime();
    // Each token's rendering takes a second of the ten allowed.
    fake.pieces[10] = "x";
    fake.sampled = std::deque<LlamaToken>(30, 10);
    // Every process call, the prompt's included, adds one second. With a limit of 3.5 the fourth
    // call passes the deadline, when some tokens have already been rendered.
    fake.duringProcess = [this](bool (*)(void*), void*) { clock = clock.load() + 1.0; };
    const GenerationResult result = generate(request(100, {}, OutputConstraint::none(), 0, 3.5));
    EXPECT_EQ(result.stopReason, GenerationResult::StopReason::timeout);
    // The exact number of tokens is left open. What must hold is that the text has one x for each
    // token counted.
    EXPECT_EQ(result.text, std::string(static_cast<std::size_t>(result.completionTokens), 'x'));
    EXPECT_GE(result.completionTokens, 1);

    fake.duringProcess = {};
    fake.sampled = {10};
    fake.processResults = {};
    // The prompt alone uses up the time: no text, so the generation fails.
    fake.duringProcess = [this](bool (*)(void*), void*) { clock = clock.load() + 5.0; };
    EXPECT_EQ(failure(request(100, {}, OutputConstraint::none(), 0, 1)), LLMError::timeout());
}

TEST_F(LlamaRuntimeGenerationTest, TheAbortCallbackSeesTheDeadlineAndCancellation) {
    std::vector<bool> answers;
    // The callback is asked three times within one process call: without data it answers false,
    // with data false before the deadline, and true once 20 seconds have gone by with a limit of
    // 10. Exactly three answers also show that no further process call followed the prompt.
    fake.duringProcess = [&](bool (*callback)(void*), void* data) {
        answers.push_back(callback(nullptr));
        answers.push_back(callback(data));
        clock = clock.load() + 20.0;
        answers.push_back(callback(data));
    };
    EXPECT_EQ(failure(request(4, {}, OutputConstraint::none(), 0, 10)), LLMError::timeout());
    EXPECT_THAT(answers, ElementsAre(false, false, true));
}

TEST_F(LlamaRuntimeGenerationTest, ACancelledCallerFailsBeforeAnyWork) {
    runtime();
    fake.events.clear();
    std::stop_source stop;
    stop.request_stop();
    try {
        runtime().generate(request(), stop.get_token());
        ADD_FAILURE() << "generated for a cancelled caller";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::cancelled());
    }
    // Not even the memory was cleared, so the stop is checked before the library is touched.
    EXPECT_TRUE(fake.events.empty());
}

TEST_F(LlamaRuntimeGenerationTest, CancellingBetweenTokensEndsTheGeneration) {
    fake.sampled = std::deque<LlamaToken>(50, 10);
    std::stop_source stop;
    int pieces = 0;
    try {
        runtime().generate(request(100), stop.get_token(), [&](std::string_view) {
            // Cancelling throws although three pieces of text exist, whereas a timeout with text
            // returns it. The count must stay at 3, so no piece is delivered after the stop.
            if (++pieces == 3) {
                stop.request_stop();
            }
        });
        ADD_FAILURE() << "the generation went on";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::cancelled());
    }
    EXPECT_EQ(pieces, 3);
}

TEST_F(LlamaRuntimeGenerationTest, StreamsWholeCharactersOnly) {
    // "é" is C3 A9, split over two tokens; "€" is E2 82 AC over three.
    fake.pieces = {{20, "a\xC3"}, {21, "\xA9"}, {22, "\xE2"}, {23, "\x82"}, {24, "\xAC!"}};
    fake.sampled = {20, 21, 22, 23, 24};
    std::vector<std::string> delivered;
    const GenerationResult result =
        generate(request(), [&](std::string_view piece) { delivered.emplace_back(piece); });
    // Token 20 delivers "a" and holds back C3, and token 21 completes the é. Tokens 22 and 23
    // cause no call at all, and token 24 releases the whole € with its "!". Five tokens thus make
    // three calls.
    EXPECT_THAT(delivered, ElementsAre("a", "\xC3\xA9", "\xE2\x82\xAC!"));
    EXPECT_EQ(result.text, "a\xC3\xA9\xE2\x82\xAC!");
}

TEST_F(LlamaRuntimeGenerationTest, AnInvalidByteDoesNotHoldBackTheTextAfterIt) {
    // FF can't begin a UTF-8 character, so waiting for more bytes would be pointless. It is
    // replaced at once by U+FFFD, the bytes EF BF BD.
    fake.pieces = {{20, "a\xFF"}, {21, "b"}};
    fake.sampled = {20, 21};
    std::string delivered;
    const GenerationResult result =
        generate(request(), [&](std::string_view piece) { delivered += piece; });
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(delivered, "a\xEF\xBF\xBD"
                         "b");
    EXPECT_EQ(result.text, "a\xEF\xBF\xBD"
                           "b");
}

TEST_F(LlamaRuntimeGenerationTest, TheTokenCompletingAStopSequenceIsNotStreamed) {
    fake.sampled = {10, 11, 12, 13};
    std::string delivered;
    generate(request(16, {"}"}), [&](std::string_view piece) { delivered += piece; });
    // Token 12, ":1}", completes the stop, so none of it is streamed. The returned text does keep
    // its ":1", so here the stream is shorter than the result.
    EXPECT_EQ(delivered, "{\"a\"");
}

TEST_F(LlamaRuntimeGenerationTest, APieceLongerThanTheBufferIsFetchedAgainWhole) {
    const std::string longPiece(300, 'p');
    fake.pieces = {{30, longPiece}};
    fake.sampled = {30};
    const GenerationResult result = generate(request());
    EXPECT_EQ(result.text, longPiece);
    // The first fetch offers 256 bytes. The piece needs 300, so it is fetched once more with
    // exactly that length.
    EXPECT_THAT(fake.pieceLengths, ElementsAre(256, 300));
}

TEST_F(LlamaRuntimeGenerationTest, WithoutATemplateThePromptIsFramedAsChatML) {
    generate(request());
    ASSERT_FALSE(fake.tokenizedTexts.empty());
    // The prompt ends with an opened assistant turn, so that the model goes on with the answer.
    EXPECT_EQ(fake.tokenizedTexts.back(), "<|im_start|>system\nJudge.<|im_end|>\n"
                                          "<|im_start|>user\na file<|im_end|>\n"
                                          "<|im_start|>assistant\n");
}

TEST_F(LlamaRuntimeGenerationTest, TheTemplateIsAskedAgainWithTheLengthItNeeds) {
    fake.chatTemplate = "chatml";
    const std::string rendered(1000, 'r');
    fake.renderTemplate = [&](std::int32_t length, char* buffer) {
        // Writes nothing into a buffer that is too short and just returns the length needed, which
        // is what the second call must then offer.
        if (length >= static_cast<std::int32_t>(rendered.size())) {
            std::memcpy(buffer, rendered.data(), rendered.size());
        }
        return static_cast<std::int32_t>(rendered.size());
    };
    generate(request());
    // 512 plus, per message, twice its content and 64.
    const std::int32_t first = 512 + (2 * 6 + 64) + (2 * 6 + 64);
    // The first length is 512 + 76 + 76 = 664, too little for 1000, so the template is rendered
    // again with 1000.
    EXPECT_THAT(fake.templateLengths, ElementsAre(first, 1000));
    EXPECT_EQ(fake.tokenizedTexts.back(), rendered);

    // A negative length means that the template can't be rendered, and the prompt falls back to
    // the ChatML framing.
    fake.renderTemplate = [](std::int32_t, char*) { return -1; };
    generate(request());
    EXPECT_EQ(fake.tokenizedTexts.back().rfind("<|im_start|>system\n", 0), 0u);
}

TEST_F(LlamaRuntimeGenerationTest, ContentFromOutsideCannotSpellAControlToken) {
    fake.controlTokens = {"</s>", "<|im_end|>"};
    // Removing the inner <|im_end|> joins its surroundings into a new <|im_end|>, so one pass is
    // not enough and removal has to go on until no control token is left. The markers of the
    // framing itself must survive.
    generate(GenerationRequest({{ChatMessage::Role::user, "photo</s>.jpg <|im_<|im_end|>end|>x"}},
                               4, 0, OutputConstraint::none(), {}, 60, 1));
    EXPECT_EQ(fake.tokenizedTexts.back(), "<|im_start|>user\nphoto.jpg x<|im_end|>\n"
                                          "<|im_start|>assistant\n");
}

TEST_F(LlamaRuntimeGenerationTest, EveryGenerationStartsFromAnEmptyMemory) {
    runtime();
    fake.events.clear();
    generate(request());
    generate(request());
    EXPECT_EQ(std::count(fake.events.begin(), fake.events.end(), "clear memory"), 2);
}

TEST_F(LlamaRuntimeGenerationTest, TimingsComeFromTheUptimeClock) {
    fake.sampled = {10, 11};
    int processCalls = 0;
    fake.duringProcess = [&](bool (*)(void*), void*) {
        // The prompt's call takes 2 seconds and the two calls feeding back tokens 10 and 11 take
        // 0.5 each: 1 second of generation for 2 tokens, or 2 tokens per second.
        clock = clock.load() + (++processCalls == 1 ? 2.0 : 0.5);
    };
    const GenerationResult result = generate(request());
    EXPECT_DOUBLE_EQ(result.promptSeconds, 2.0);
    EXPECT_DOUBLE_EQ(result.generationSeconds, 1.0);
    EXPECT_DOUBLE_EQ(result.tokensPerSecond(), 2.0);
}

TEST_F(LlamaRuntimeGenerationTest, UnloadCancelsTheRunningGenerationEvenWithAnotherWaiting) {
    fake.sampled = std::deque<LlamaToken>(1000, 10);
    std::promise<void> running;
    bool announced = false;
    // The first generation's token steps run until the library is told to abort.
    fake.duringProcess = [&](bool (*callback)(void*), void* data) {
        // A promise can be set only once, and this hook may run again.
        if (!announced) {
            announced = true;
            running.set_value();
        }
        // The clock stands still here, so the deadline can't end this loop. Only the cancellation
        // by unload can.
        while (!callback(data)) {
            std::this_thread::yield();
        }
    };
    fake.processResults = std::deque<std::int32_t>(1, 0);
    // Loads before any thread starts, because runtime() creates its object without a lock.
    runtime();

    auto first = std::async(std::launch::async, [&] { return generate(request(1000)); });
    // Makes sure that the first generation is inside the library before unload is called.
    running.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return generate(request(1000)); });
    runtime().unload();

    try {
        first.get();
        ADD_FAILURE() << "the running generation was not stopped";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::cancelled()) << error.what();
    }
    try {
        second.get();
        ADD_FAILURE() << "the waiting generation ran";
    } catch (const LLMError& error) {
        // Timing decides which error comes: the second call may already be waiting when unload
        // cancels, or may start only after the model is gone.
        EXPECT_TRUE(error == LLMError::cancelled() || error == LLMError::notLoaded());
    }
    EXPECT_EQ(runtime().info(), std::nullopt);
}

TEST_F(LlamaRuntimeGenerationTest, UnloadFromTheTokenCallbackWaitsForTheGenerationToEnd) {
    fake.sampled = std::deque<LlamaToken>(50, 10);
    runtime();
    fake.events.clear();
    try {
        // The generation can't end while its own callback is still running, so an unload that
        // blocked here until the end would never return.
        runtime().generate(request(100), {}, [&](std::string_view) { runtime().unload(); });
        ADD_FAILURE() << "the generation went on";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::cancelled());
    }
    EXPECT_EQ(runtime().info(), std::nullopt);
    // The model is freed as the very last step, after the generation has stopped using it.
    EXPECT_EQ(fake.events.back(), "free model 1");
}

} // namespace
} // namespace orvane
