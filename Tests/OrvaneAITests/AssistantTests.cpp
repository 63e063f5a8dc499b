// The assistant's classification over a session whose runtime is the scripted mock, and
// once end to end over llama.cpp with the toy model.

#include "ManualTaskTimer.hpp"
#include "OrvaneAI/Assistant/Assistant.hpp"
#include "OrvaneAI/Assistant/AssistantSelfTest.hpp"
#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAI/Runtime/MockRuntime.hpp"
#include "OrvaneAI/Session/LocalModelSession.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::filesystem::path toyModel = KESTRIN_TOY_MODEL;

constexpr const char* validAnswer =
    R"json({"category":"cache","risk":"safe","action":"remove","confidence":"high","reason":"Rebuilt on demand.","consequence":"The next build is slower."})json";
// Stands for a reply that fails instead of answering.
constexpr const char* failure = "<fails>";

// The user message is the item's text alone, so a test sees exactly what reached the prompt.
PromptLibrary plainPrompts() {
    return PromptLibrary::fromData(R"({"protocol_version":1,"tasks":{
        "plan":{"system":"P","user_template":"{goal}","max_tokens":10},
        "answer":{"system":"A","user_template":"{question}","max_tokens":10},
        "classify":{"system":"Judge it.","user_template":"{item}","max_tokens":99}},
        "categories":["cache","log","unknown"]})");
}

struct MockSession {
    explicit MockSession(std::vector<std::string> replies,
                         std::optional<std::filesystem::path> model = "/models/m.gguf") {
        auto owned = std::make_unique<MockRuntime>(
            0, [replies = std::make_shared<std::vector<std::string>>(std::move(replies)),
                next = std::make_shared<std::size_t>(0)](const GenerationRequest&) {
                const std::string reply = replies->at(std::min(*next, replies->size() - 1));
                ++*next;
                if (reply == failure) {
                    throw LLMError::generationFailed("no reply");
                }
                return reply;
            });
        runtime = owned.get();
        session = LocalModelSession::create(
            std::move(owned), {}, 120, [model] { return model; },
            std::make_shared<testing::ManualTaskTimer>());
    }

    MockRuntime* runtime = nullptr;
    std::shared_ptr<LocalModelSession> session;
};

TEST(AssistantTest, WithoutASessionThereIsNoClassification) {
    const Assistant assistant(plainPrompts(), nullptr);
    EXPECT_EQ(assistant.classify(JSONValue::object({{"path", "/tmp/x"}})), std::nullopt);
}

TEST(AssistantTest, WithoutAModelTheRuntimeSeesNothing) {
    MockSession mock({validAnswer}, std::nullopt);
    const Assistant assistant(plainPrompts(), mock.session);
    EXPECT_EQ(assistant.classify(JSONValue::object({{"path", "/tmp/x"}})), std::nullopt);
    EXPECT_EQ(mock.runtime->loadCount(), 0);
    EXPECT_TRUE(mock.runtime->requests().empty());
}

// Only an answer that does not parse is tried again, and only once.
TEST(AssistantTest, RetriesOnceOnlyAfterAnAnswerThatDoesNotParse) {
    struct Case {
        std::vector<std::string> replies;
        std::size_t requests;
        bool classified;
    };
    const Case cases[] = {
        {{validAnswer}, 1, true},
        {{"I think it is a cache.", validAnswer}, 2, true},
        {{failure}, 1, false},
        {{"{}", failure}, 2, false},
        {{"not json", R"({"category":"cache"})"}, 2, false},
    };
    for (const auto& each : cases) {
        MockSession mock(each.replies);
        const Assistant assistant(plainPrompts(), mock.session);
        const auto result = assistant.classify(JSONValue::object({{"path", "/tmp/x"}}));
        EXPECT_EQ(result.has_value(), each.classified) << each.replies.front();
        EXPECT_EQ(mock.runtime->requests().size(), each.requests) << each.replies.front();
        if (result) {
            EXPECT_EQ(result->category, DataCategory::cache);
            EXPECT_EQ(result->action, ModelAction::remove);
        }
    }
}

TEST(AssistantTest, TheRetryDiffersOnlyInTemperature) {
    MockSession mock({"no", validAnswer});
    const Assistant assistant(plainPrompts(), mock.session);
    ASSERT_TRUE(assistant.classify(JSONValue::object({{"path", "/tmp/x"}})));
    const auto requests = mock.runtime->requests();
    ASSERT_EQ(requests.size(), 2u);
    const GenerationRequest expected(
        {{ChatMessage::Role::system, "Judge it."},
         {ChatMessage::Role::user, R"({"path":"/tmp/x"})"}},
        99, 0, OutputConstraint::grammar(OutputGrammar::classify({"cache", "log", "unknown"})), {},
        45, 7);
    EXPECT_EQ(requests[0], expected);
    GenerationRequest retry = expected;
    retry.temperature = 0.3;
    EXPECT_EQ(requests[1], retry);
}

TEST(AssistantTest, TheItemReachesThePromptSanitisedAndCompact) {
    const std::string longText = "first line\n" + std::string(289, 'x');
    MockSession mock({validAnswer});
    const Assistant assistant(plainPrompts(), mock.session);
    JSONValue::Object members;
    members.emplace("z_last", JSONValue::array({1, true, JSONValue()}));
    members.emplace("note", longText);
    members.emplace("a/first", JSONValue::object({{"k", "v"}}));
    assistant.classify(JSONValue(std::move(members)));
    const std::string expectedNote = "first line " + std::string(229, 'x') + "\u2026";
    EXPECT_EQ(mock.runtime->requests().at(0).messages.at(1).content,
              R"({"a/first":{"k":"v"},"note":")" + expectedNote + R"(","z_last":[1,true,null]})");
}

// The whole road on llama.cpp: the toy model answers under the grammar, so the result is a
// valid classification, or none when its reasons ran past the token budget twice or the
// generation ran out of time.
TEST(AssistantToyModel, ClassifiesThroughALlamaSessionAndUnloadsWhenIdle) {
    if (!std::filesystem::exists(toyModel)) {
        GTEST_SKIP() << "the toy model is made by the ToyModel.make test (run ctest)";
    }
    auto timer = std::make_shared<testing::ManualTaskTimer>();
    auto owned = std::make_unique<LlamaRuntime>();
    LlamaRuntime* runtime = owned.get();
    const auto session = LocalModelSession::create(
        std::move(owned), {4096, true, 2}, 120, [] { return toyModel; }, timer);
    const Assistant assistant(PromptLibrary::bundled(), session);

    const auto result = assistant.classify(AssistantSelfTest::sampleItem());
    // One generation, or two after an answer that did not parse; a loaded machine may also
    // run into the time limit, which ends the call without a retry.
    const std::int64_t generations = session->generation();
    EXPECT_TRUE(generations == 1 || generations == 2) << generations;
    EXPECT_EQ(session->inFlight(), 0);
    EXPECT_NE(runtime->info(), std::nullopt);
    timer->advanceTo(120);
    EXPECT_EQ(runtime->info(), std::nullopt);
    EXPECT_EQ(session->loadedURL(), std::nullopt);
}

} // namespace
} // namespace orvane
