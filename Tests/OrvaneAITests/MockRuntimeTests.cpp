#include "OrvaneAI/Runtime/CancellationError.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAI/Runtime/MockRuntime.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

// The default timeout of 10 is longer than the delays in the tests that rely on it, so they don't
// time out by accident.
GenerationRequest request(std::vector<ChatMessage> messages = {}, double timeout = 10) {
    return GenerationRequest(std::move(messages), 64, 0, OutputConstraint::none(), {}, timeout, 1);
}

// Records what the mock waits for instead of sleeping.
struct RecordedWaits {
    std::vector<double> seconds;
    bool stopDuringWait = false;

    // The returned function holds a pointer to this object, which must therefore outlive the
    // runtime. It returns true for a wait that ran its full length and false for one that was
    // stopped.
    MockRuntime::Waiter waiter() {
        return [this](double duration, std::stop_token) {
            seconds.push_back(duration);
            return !stopDuringWait;
        };
    }
};

TEST(MockRuntimeTests, RepliesInOrderThenRepeatsTheLast) {
    MockRuntime runtime({"first", "second"});
    runtime.load("model.gguf", {});
    EXPECT_EQ(runtime.generate(request()).text, "first");
    EXPECT_EQ(runtime.generate(request()).text, "second");
    EXPECT_EQ(runtime.generate(request()).text, "second");
}

TEST(MockRuntimeTests, NoRepliesGiveEmptyTextWithOneToken) {
    MockRuntime runtime(std::vector<std::string>{});
    runtime.load("model.gguf", {});
    const auto result = runtime.generate(request());
    EXPECT_EQ(result.text, "");
    // The completion count has a lower bound of 1, even for an empty text.
    EXPECT_EQ(result.completionTokens, 1);
    EXPECT_EQ(result.stopReason, GenerationResult::StopReason::endOfText);
}

TEST(MockRuntimeTests, CountsTokensByCharacterQuarters) {
    struct Case {
        std::vector<std::string> contents;
        std::string reply;
        std::int64_t promptTokens;
        std::int64_t completionTokens;
    };
    // Characters are divided by 4 and rounded down for each message: "abc" gives 0 and "abcde"
    // gives 1, so the prompt counts 1, where 8 characters taken together would give 2. A
    // completion counts at least 1, a prompt may count 0. In the last case the flags are 4
    // characters, so 1, and the family with seven letters is 8, so 2; counting scalars would give
    // 2 and 3.
    const Case cases[] = {
        {{"abc", "abcde"}, "abc", 1, 1},
        {{}, "abcdefgh", 0, 2},
        // Four flags of two scalars each and a family of seven scalars: five characters.
        {{"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9\U0001F1EA\U0001F1F8"},
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466abcdefg",
         1,
         2},
    };
    for (const auto& testCase : cases) {
        MockRuntime runtime({testCase.reply});
        runtime.load("m.gguf", {});
        std::vector<ChatMessage> messages;
        for (const auto& content : testCase.contents) {
            messages.push_back({ChatMessage::Role::user, content});
        }
        const auto result = runtime.generate(request(messages));
        EXPECT_EQ(result.promptTokens, testCase.promptTokens) << testCase.reply;
        EXPECT_EQ(result.completionTokens, testCase.completionTokens) << testCase.reply;
    }
}

TEST(MockRuntimeTests, GenerationBeforeLoadFailsButIsRecorded) {
    MockRuntime runtime({"x"});
    try {
        runtime.generate(request({{ChatMessage::Role::user, "hello"}}));
        FAIL() << "expected notLoaded";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::notLoaded());
    }
    // The request is stored before the check for a loaded model. ASSERT stops the test here if it
    // is absent, as the next line indexes the list.
    ASSERT_EQ(runtime.requests().size(), 1u);
    EXPECT_EQ(runtime.requests()[0].messages[0].content, "hello");
}

TEST(MockRuntimeTests, LoadsAndUnloadsAreCounted) {
    MockRuntime runtime({});
    // An unload counts even when nothing was loaded.
    runtime.unload();
    EXPECT_EQ(runtime.unloadCount(), 1);
    EXPECT_EQ(runtime.info(), std::nullopt);

    runtime.load("/nowhere/first.gguf", {});
    // Replaces the first model with no unload between. The path need not exist, and its last part
    // becomes the description.
    const auto second = runtime.load("/nowhere/model.gguf", {2048, false, 8});
    EXPECT_EQ(runtime.loadCount(), 2);
    EXPECT_EQ(runtime.info(), second);
    EXPECT_EQ(second.modelDescription, "model.gguf");
    EXPECT_EQ(second.backend, LLMBackend::mock);
    EXPECT_EQ(second.contextSize, 2048);
    // The mock reports one thread whatever options it was loaded with.
    EXPECT_EQ(second.threads, 1);
    EXPECT_EQ(second.fallbackReason, std::nullopt);
}

TEST(MockRuntimeTests, DelayLongerThanTheTimeoutTimesOut) {
    RecordedWaits waits;
    MockRuntime runtime(
        2, [](const GenerationRequest&) { return "late"; }, waits.waiter());
    runtime.load("m.gguf", {});
    // The delay of 2 exceeds the timeout of 1, so the mock waits just the 1 second that the caller
    // allows and then throws.
    EXPECT_THROW(runtime.generate(request({}, 1)), LLMError);
    EXPECT_EQ(waits.seconds, std::vector<double>{1});

    // Only a delay strictly longer than the timeout fails.
    MockRuntime exact(
        1, [](const GenerationRequest&) { return "on time"; }, waits.waiter());
    exact.load("m.gguf", {});
    const auto result = exact.generate(request({}, 1));
    EXPECT_EQ(result.text, "on time");
    // The reported time is the scripted delay; no real time has passed.
    EXPECT_EQ(result.generationSeconds, 1);
    // Both runtimes write to the same record, so the first 1 is the timed-out wait and the second
    // the full delay.
    EXPECT_EQ(waits.seconds, (std::vector<double>{1, 1}));
}

TEST(MockRuntimeTests, StopDuringTheWaitIsTheCallersOwnCancellation) {
    RecordedWaits waits;
    // Makes the waiter report a stop, although no stop token is used here.
    waits.stopDuringWait = true;
    MockRuntime runtime(
        1, [](const GenerationRequest&) { return "x"; }, waits.waiter());
    runtime.load("m.gguf", {});
    EXPECT_THROW(runtime.generate(request()), CancellationError);
}

TEST(MockRuntimeTests, StopBeforeAnswerIsTheRuntimesCancelledError) {
    MockRuntime runtime({"x"});
    runtime.load("m.gguf", {});
    std::stop_source source;
    // Stopped before generate is called, and this runtime has no delay, so the error doesn't come
    // from an interrupted wait.
    source.request_stop();
    try {
        runtime.generate(request(), source.get_token());
        FAIL() << "expected cancelled";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::cancelled());
    }
}

TEST(MockRuntimeTests, RealWaitEndsAtOnceWhenStopped) {
    // No waiter is passed, so this is the real wait. The timeout of 1000 lies above the delay of
    // 600, which leaves the stop request as the only early way out.
    MockRuntime runtime(600, [](const GenerationRequest&) { return "never"; });
    runtime.load("m.gguf", {});
    std::stop_source source;
    std::atomic<bool> cancelled = false;
    std::thread caller([&] {
        try {
            runtime.generate(request({}, 1000), source.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    // The request is stored before the wait begins, so a non-empty list means that the caller is
    // inside generate.
    while (runtime.requests().empty()) {
        std::this_thread::yield();
    }
    source.request_stop();
    caller.join();
    EXPECT_TRUE(cancelled);
}

TEST(MockRuntimeTests, ResponderErrorsPassUnchangedAndTheCallbackGetsTheWholeReply) {
    MockRuntime failing(0, [](const GenerationRequest&) -> std::string {
        throw std::runtime_error("scripted failure");
    });
    failing.load("m.gguf", {});
    // The runtime doesn't wrap the responder's exception in an LLMError; the caller gets the
    // original type.
    EXPECT_THROW(failing.generate(request()), std::runtime_error);

    MockRuntime runtime({"whole reply"});
    runtime.load("m.gguf", {});
    std::vector<std::string> pieces;
    // Each piece is copied into a string, because a view need not stay valid after the callback
    // returns.
    runtime.generate(request(), {}, [&](std::string_view piece) { pieces.emplace_back(piece); });
    EXPECT_EQ(pieces, std::vector<std::string>{"whole reply"});
}

TEST(MockRuntimeTests, ConcurrentGenerationsTakeDistinctReplies) {
    // Five replies for four callers: "last" must stay unused, and a reply handed out twice would
    // show up as a duplicate below.
    MockRuntime runtime({"a", "b", "c", "d", "last"});
    runtime.load("m.gguf", {});
    std::vector<std::string> replies(4);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < replies.size(); ++index) {
        // The index is captured by value since the loop changes it. Each thread writes its own
        // element of a vector that is not resized, so the writes need no lock.
        threads.emplace_back([&, index] { replies[index] = runtime.generate(request()).text; });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Which thread gets which reply is up to the scheduler, so only the sorted set can be
    // compared.
    std::sort(replies.begin(), replies.end());
    EXPECT_EQ(replies, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(runtime.requests().size(), 4u);
}

} // namespace
} // namespace orvane
