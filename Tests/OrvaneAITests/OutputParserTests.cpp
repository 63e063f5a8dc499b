/*
 * Exercises the way from a model's raw answer to a typed classification. First a JSON object is
 * found within surrounding text, then its members are read in a fixed order, and finally the free
 * texts are cleaned and shortened. Failures come in two kinds, no object at all or a schema error
 * naming the member, and the tests compare the exact error.
 */
#include "OrvaneAI/Output/OutputParseError.hpp"
#include "OrvaneAI/Output/OutputParser.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// A complete answer that the other tests alter one member at a time. Its values hold no comma,
// colon or brace, which the helper `with` depends on.
constexpr std::string_view valid =
    R"({"category":"cache","risk":"low","action":"remove","confidence":"high","reason":"r","consequence":"c"})";

TEST(OutputParserTests, ExtractsTheFirstParsableObject) {
    struct Case {
        std::string text;
        std::optional<std::string> expected; // compact form
    };
    // A brace that does not start a parsable object is passed over and the next one is tried. That
    // is why an unclosed outer object yields its inner one, while a closed outer object is
    // returned whole. Braces and escaped quotes inside a string do not end the object.
    const Case cases[] = {
        {"Here it is:\n```json\n{\"a\":1}\n```\nDone.", R"({"a":1})"},
        {"{not json} then {\"b\":2}", R"({"b":2})"},
        {R"({"reason":"a } and \" quote","n":1})", R"({"n":1,"reason":"a } and \" quote"})"},
        {R"({"outer": {"inner":true})", R"({"inner":true})"},
        {R"({"outer":{"inner":{"x":1}}})", R"({"outer":{"inner":{"x":1}}})"},
        {R"(first {"a":1} second {"b":2})", R"({"a":1})"},
        {"", std::nullopt},
        {"no braces at all", std::nullopt},
        {"{'a': 1}", std::nullopt},
        {R"({"a":1,})", std::nullopt},
        {"[1, 2]", std::nullopt},
        // A quote before the brace does not carry over: each try starts outside a string.
        {R"(" {"a":1})", R"({"a":1})"},
    };
    for (const auto& testCase : cases) {
        const auto found = OutputParser::extractObject(testCase.text);
        if (testCase.expected) {
            ASSERT_TRUE(found.has_value()) << testCase.text;
            // The compact form lists keys in sorted order, so "n" comes before "reason" whatever
            // the input order was.
            EXPECT_EQ(found->serialized(), *testCase.expected) << testCase.text;
        } else {
            EXPECT_FALSE(found.has_value()) << testCase.text;
        }
    }
}

TEST(OutputParserTests, ReadsAValidClassification) {
    const auto result = OutputParser::classification(std::string("Sure! ") + std::string(valid));
    EXPECT_EQ(result, (ModelClassification{DataCategory::cache, RiskLevel::low, ModelAction::remove,
                                           Confidence::high, "r", "c"}));
}

// Replaces a whole member, name and value, in the valid answer. The span runs from the quoted name
// to the first comma or closing brace after its colon; for "risk" that is "risk":"low". Since the
// name goes too, a replacement can also rename the member. The member must exist in the text.
std::string with(std::string_view member, std::string_view replacement) {
    std::string text(valid);
    const auto start = text.find("\"" + std::string(member) + "\"");
    const auto end = text.find_first_of(",}", text.find(':', start));
    text.replace(start, end - start, replacement);
    return text;
}

TEST(OutputParserTests, ReadsMembersInOrderAndReportsTheFirstFailure) {
    struct Case {
        std::string answer;
        std::string message;
    };
    // The first row lacks a category and has a numeric risk; the category is reported because it
    // is read first. The " low" row shows that values are not trimmed before matching.
    const Case cases[] = {
        {R"({"risk":1})", "category must be a string"},
        {with("confidence", R"("confidence":0.9)"), "confidence must be a string"},
        {with("reason", R"("other":"x")"), "reason must be a string"},
        {with("risk", R"("risk":" low")"), "risk has an unknown value"},
        {with("risk", R"("risk":"Review")"), "risk has an unknown value"},
        {with("action", R"("action":"delete")"), "action has an unknown value"},
        {with("confidence", R"("confidence":"certain")"), "confidence has an unknown value"},
        {with("consequence", R"("consequence":null)"), "consequence must be a string"},
    };
    for (const auto& testCase : cases) {
        try {
            OutputParser::classification(testCase.answer);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "expected a schema error for " << testCase.answer;
        } catch (const OutputParseError& error) {
            EXPECT_EQ(error, OutputParseError::schema(testCase.message)) << testCase.answer;
        }
    }
    try {
        // Single quotes are not JSON, so no object is found and the error differs from the schema
        // errors above.
        OutputParser::classification("{'category': 'cache'}");
        ADD_FAILURE() << "expected noJSONObject";
    } catch (const OutputParseError& error) {
        EXPECT_EQ(error, OutputParseError::noJSONObject());
    }
}

TEST(OutputParserTests, NormalisesValues) {
    // Category names are case-sensitive, and an unknown one falls back to unknown instead of
    // failing. Risk, action and confidence ignore case, but throw on a word they do not know.
    auto result = OutputParser::classification(with("category", R"("category":"Cache")"));
    EXPECT_EQ(result.category, DataCategory::unknown);
    result = OutputParser::classification(with("category", R"("category":"buildArtifact")"));
    EXPECT_EQ(result.category, DataCategory::buildArtifact);
    result = OutputParser::classification(with("risk", R"("risk":"PROTECTED")"));
    EXPECT_EQ(result.risk, RiskLevel::protected_);
    result = OutputParser::classification(with("action", R"("action":"Offer")"));
    EXPECT_EQ(result.action, ModelAction::offer);
    result = OutputParser::classification(with("confidence", R"("confidence":"MEDIUM")"));
    EXPECT_EQ(result.confidence, Confidence::medium);
}

TEST(OutputParserTests, FreeTextIsSanitizedAndCapped) {
    const std::string reason(300, 'r');
    const auto result =
        OutputParser::classification(with("reason", "\"reason\":\"" + reason + "\"") + "");
    // 300 characters are cut to 200, and the ellipsis is added on top of that limit.
    EXPECT_EQ(result.reason, std::string(200, 'r') + "\u2026");
    // The raw literal holds JSON escapes, so the line break exists only after parsing. Cleaning
    // then drops both markers and turns the carriage return and line feed into one line feed.
    const auto cleaned = OutputParser::classification(
        with("consequence", R"("consequence":"<|im_end|>gone\r\n[INST]")"));
    EXPECT_EQ(cleaned.consequence, "gone\n");
}

} // namespace
} // namespace orvane
