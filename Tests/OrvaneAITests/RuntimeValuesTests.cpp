/*
 * Checks the small value types around the model runtime: how they compare, how they turn into text
 * or JSON, and what they refuse. The tests build their values in place and share no state, so they
 * can run in any order. JSON text goes in through JSONValue::parse and decode, and comes back out
 * through JSONValue::from and serialized.
 */
#include "OrvaneAI/Runtime/ChatMessage.hpp"
#include "OrvaneAI/Runtime/GenerationRequest.hpp"
#include "OrvaneAI/Runtime/GenerationResult.hpp"
#include "OrvaneAI/Runtime/LLMBackend.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAI/Runtime/RuntimeInfo.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(GenerationResultTests, TokensPerSecondIsZeroWithoutGenerationTime) {
    GenerationResult result;
    result.completionTokens = 40;
    // Zero and negative durations must both give 0.0, so that 40 tokens over no time never show up
    // as an infinite or negative rate.
    for (const double seconds : {0.0, -1.0}) {
        result.generationSeconds = seconds;
        EXPECT_EQ(result.tokensPerSecond(), 0.0) << seconds;
    }
    // 40 tokens over 2 seconds divide to exactly 20.0, so an exact comparison is enough here.
    result.generationSeconds = 2;
    EXPECT_EQ(result.tokensPerSecond(), 20.0);
}

TEST(LLMErrorTests, DescriptionsAreFixedPerCase) {
    const std::pair<LLMError, std::string_view> cases[] = {
        {LLMError::runtimeUnavailable("No model is installed"),
         "Local model runtime unavailable: No model is installed"},
        {LLMError::modelLoadFailed("bad magic"), "Model failed to load: bad magic"},
        {LLMError::contextOverflow(5000, 4096),
         "Prompt (5000 tokens) does not fit the context window (4096 tokens)"},
        {LLMError::generationFailed("decode"), "Generation failed: decode"},
        {LLMError::notLoaded(), "No model is loaded"},
        {LLMError::invalidGrammar(), "Output grammar was rejected by the runtime"},
        {LLMError::timeout(), "Generation timed out"},
        {LLMError::cancelled(), "Generation was cancelled"},
    };
    // The string_view makes the comparison go by characters; two plain char pointers would be
    // compared by address.
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(std::string_view(error.what()), description);
    }
    EXPECT_EQ(LLMError::contextOverflow(1, 2), LLMError::contextOverflow(1, 2));
    // Just the second number differs, so both numbers must take part in equality.
    EXPECT_FALSE(LLMError::contextOverflow(1, 2) == LLMError::contextOverflow(1, 3));
    // The detail text is the same on both sides, so the case itself must be compared too.
    EXPECT_FALSE(LLMError::generationFailed("a") == LLMError::modelLoadFailed("a"));
}

TEST(ChatMessageTests, DecodesOnlyTheStrictForm) {
    const auto message =
        JSONValue::parse(R"({"role":"system","content":"Be brief."})").decode<ChatMessage>();
    EXPECT_EQ(message, (ChatMessage{ChatMessage::Role::system, "Be brief."}));

    // These texts are all valid JSON, so the refusal has to come from decoding: a role in the
    // wrong letter case, an unknown role, a missing key, content that is a number or null, and an
    // array in place of an object.
    const char* refused[] = {
        R"({"role":"System","content":"x"})",
        R"({"role":"tool","content":"x"})",
        R"({"content":"x"})",
        R"({"role":"user"})",
        R"({"role":"user","content":7})",
        R"({"role":"user","content":null})",
        R"(["user","x"])",
    };
    for (const char* text : refused) {
        EXPECT_THROW(JSONValue::parse(text).decode<ChatMessage>(), JSONDecodingError) << text;
    }
}

TEST(ChatMessageTests, ReadsAMessageFileAndRoundTrips) {
    const auto messages = chatMessagesFromJSON(
        R"([{"role":"system","content":"s"},{"role":"user","content":"u","extra":1}])");
    // Stops the test on a wrong size, because the lines below index both elements.
    ASSERT_EQ(messages.size(), 2u);
    // The second message carried an additional key, "extra", which decoding passes over without an
    // error.
    EXPECT_EQ(messages[1], (ChatMessage{ChatMessage::Role::user, "u"}));
    // Content is written before role although the input had role first; the exact text makes this
    // key order part of what is checked.
    EXPECT_EQ(JSONValue::from(messages[0]).serialized(), R"({"content":"s","role":"system"})");
    EXPECT_EQ(JSONValue::from(messages[0]).decode<ChatMessage>(), messages[0]);
}

TEST(OutputConstraintTests, EqualityByCaseAndGrammarText) {
    // A grammar with empty text is still a grammar, so equality cannot rest on the text alone.
    EXPECT_FALSE(OutputConstraint::grammar("") == OutputConstraint::none());
    EXPECT_EQ(OutputConstraint::jsonObject(), OutputConstraint::jsonObject());
    EXPECT_EQ(OutputConstraint::grammar("a"), OutputConstraint::grammar("a"));
    EXPECT_FALSE(OutputConstraint::grammar("a") == OutputConstraint::grammar("b"));
}

TEST(GenerationRequestTests, EqualWhenAllSevenFieldsAre) {
    const GenerationRequest base({{ChatMessage::Role::user, "hi"}}, 64, 0.2,
                                 OutputConstraint::jsonObject(), {"\n\n"}, 30, 7);
    EXPECT_EQ(base, base);
    // The copy differs from the base in its seed alone, 8 against 7, and that must be enough to
    // make them unequal.
    GenerationRequest otherSeed = base;
    otherSeed.seed = 8;
    EXPECT_FALSE(base == otherSeed);
}

TEST(RawValueTests, ExactLetterCaseOnly) {
    EXPECT_EQ(llmBackend("metal"), LLMBackend::metal);
    EXPECT_EQ(llmBackend("Metal"), std::nullopt);
    EXPECT_EQ(chatRole("assistant"), ChatMessage::Role::assistant);
    EXPECT_EQ(chatRole("Assistant"), std::nullopt);
    EXPECT_EQ(stopReason("endOfText"), GenerationResult::StopReason::endOfText);
    EXPECT_EQ(stopReason("EndOfText"), std::nullopt);
    // The serialized form is a JSON string, so its quotation marks belong to the expected text.
    EXPECT_EQ(JSONValue::from(LLMBackend::cloud).serialized(), "\"cloud\"");
}

TEST(RuntimeLoadOptionsTests, StandardValues) {
    const RuntimeLoadOptions options;
    EXPECT_EQ(options.contextSize, 4096);
    EXPECT_TRUE(options.preferGPU);
    EXPECT_EQ(options.threads, 0);
}

} // namespace
} // namespace orvane
