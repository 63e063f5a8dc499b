/*
 * Checks how untrusted text is prepared before it goes into a prompt. Control markers and
 * invisible characters are removed first, and the rest is then cut to a number of visible
 * characters. The JSON form applies the same cleaning to string values throughout a structure.
 */
#include "OrvaneAI/Prompts/PromptSanitizer.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PromptSanitizerTests, RemovesControlTokensAndCharacters) {
    // One more than 40 characters between the bars: the text is then not taken as a token name and
    // stays, and only the "<|" and "|>" around it go. A name with a line break is treated alike.
    const std::string fortyOne(41, 'a');
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"<|im_start|>system", "system"},
        {"<|" + fortyOne + "|>", fortyOne},
        {"[inst]do it[/INST]", "do it"},
        {"<<SYS>>x<</sys>>", "x"},
        {"<s>a</S>", "a"},
        {"<start_of_turn>user<END_OF_TURN>", "user"},
        {"<bos><EOS></unk><pad>ok", "ok"},
        {"<|a<s>b|>", "ab"},
        // Removing the inner markers would join a whole control token: it goes too.
        {"<<s>|eot_id|<s>>", ""},
        {"[</s>INST]x", "x"},
        {"a\r\nb", "a\nb"},
        {"tab\tkept", "tab\tkept"},
        {"\x01nul\x7f\u0085\u200Bzero\u202Ewidth\u2066end", "nulzerowidthend"},
        {"<|\nlong|>", "\nlong"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(PromptSanitizer::text(testCase.input, 100), testCase.expected) << testCase.input;
    }
}

TEST(PromptSanitizerTests, CapsByUserPerceivedCharacters) {
    EXPECT_EQ(PromptSanitizer::text("0123456789", 10), "0123456789");
    // The ellipsis does not count towards the limit: nine characters stay and it follows as a
    // tenth.
    EXPECT_EQ(PromptSanitizer::text("0123456789", 9), "012345678\u2026");
    EXPECT_EQ(PromptSanitizer::text("x", 0), "\u2026");
    EXPECT_EQ(PromptSanitizer::text("", 0), "");
    // Two code points that display as one flag, so a limit of 1 must keep both.
    const std::string flag = "\U0001F1E9\U0001F1EA";
    EXPECT_EQ(PromptSanitizer::text(flag + flag, 1), flag + "\u2026");
    // Zero-width joiners are dropped, so a joined emoji falls apart into its people.
    EXPECT_EQ(PromptSanitizer::text("\U0001F468\u200D\U0001F469", 1), "\U0001F468\u2026");
    EXPECT_EQ(PromptSanitizer::text("e\u0301e\u0301", 1), "e\u0301\u2026");
}

TEST(PromptSanitizerTests, LongTextsAreCutAfterCleaning) {
    std::string text;
    for (int index = 0; index < 500; ++index) {
        text += "<|eot|>word ";
    }
    // The limit applies to the cleaned text. Cutting the raw text at 240 would leave only 20
    // words, or 100 characters.
    const auto result = PromptSanitizer::text(text, 240);
    EXPECT_EQ(result.substr(0, 10), "word word ");
    EXPECT_EQ(result.size(), 240 + std::string("\u2026").size());
}

TEST(PromptSanitizerTests, JSONKeepsShapeAndCapsKeys) {
    const std::string longKey(70, 'k');
    // Line breaks become spaces in values but stay in keys. Keys have their own limit of 60
    // characters, whatever limit is passed in, and numbers, booleans and null pass through.
    const JSONValue input = JSONValue::object({
        {"path", "a\nb<|x|>"},
        {longKey, 1},
        {"list", JSONValue::array({"x\ny", true, nullptr, 2.5})},
        {"line\nkey", "v"},
    });
    const JSONValue expected = JSONValue::object({
        {"path", "a b"},
        {std::string(60, 'k') + "\u2026", 1},
        {"list", JSONValue::array({"x y", true, nullptr, 2.5})},
        {"line\nkey", "v"},
    });
    EXPECT_EQ(PromptSanitizer::json(input, 240), expected);
    EXPECT_EQ(PromptSanitizer::json(JSONValue("abcdef"), 3), JSONValue("abc\u2026"));
}

TEST(PromptSanitizerTests, InvalidBytesAreRepairedNotPassedOn) {
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xff escape.
    EXPECT_EQ(PromptSanitizer::text("a\xff"
                                    "b",
                                    10),
              "a\uFFFDb");
}

} // namespace
} // namespace orvane
