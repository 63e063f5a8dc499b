/*
 * Pins the grammar texts that constrain a model's output. One is a fixed constant; the other is
 * built by classify from a list of category names. Exact texts, byte sizes and line counts are
 * compared, so an edit to any shared rule shows up in several tests.
 */
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orvane {
namespace {

std::size_t lineCount(std::string_view text) {
    // Counts line breaks plus one, because the last line has none after it: 7 lines mean 6 breaks.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST(OutputGrammarTests, GenericObjectIsTheFixedText) {
    EXPECT_EQ(OutputGrammar::genericObject.size(), 418u);
    EXPECT_EQ(lineCount(OutputGrammar::genericObject), 7u);
    EXPECT_TRUE(OutputGrammar::genericObject.ends_with("{0,4}"));
    EXPECT_TRUE(OutputGrammar::genericObject.starts_with("root ::= object\n"));
}

TEST(OutputGrammarTests, ClassifyForTwoCategoriesIsTheFullText) {
    // In this raw string the backslashes are part of the grammar, so \" stands there as two
    // characters. Only the category rule depends on the list passed in below.
    constexpr std::string_view expected =
        R"gbnf(root ::= "{" ws "\"category\"" ws ":" ws category ws "," ws "\"risk\"" ws ":" ws risk ws "," ws "\"action\"" ws ":" ws action ws "," ws "\"confidence\"" ws ":" ws conf ws "," ws "\"reason\"" ws ":" ws tinystring ws "," ws "\"consequence\"" ws ":" ws tinystring ws "}"
category ::= "\"cache\"" | "\"log\""
risk ::= "\"safe\"" | "\"low\"" | "\"medium\"" | "\"high\"" | "\"protected\""
action ::= "\"remove\"" | "\"offer\"" | "\"keep\""
conf ::= "\"low\"" | "\"medium\"" | "\"high\""
tinystring ::= "\"" char{0,140} "\""
ws ::= [ \t\n]{0,4}
string ::= "\"" char{0,600} "\""
shortstring ::= "\"" char{0,200} "\""
char ::= [^"\\\x00-\x1F] | "\\" (["\\/bfnrt] | "u" [0-9a-fA-F]{4})
number ::= "-"? ("0" | [1-9] [0-9]{0,14}) ("." [0-9]{1,6})?
integer ::= "0" | [1-9] [0-9]{0,5}
boolean ::= "true" | "false"
strings ::= "[" ws (shortstring (ws "," ws shortstring){0,7})? ws "]")gbnf";
    const auto grammar = OutputGrammar::classify({"cache", "log"});
    EXPECT_EQ(grammar, expected);
    EXPECT_EQ(grammar.size(), 869u);
    EXPECT_EQ(lineCount(grammar), 14u);
}

TEST(OutputGrammarTests, ClassifyFollowsTheListAsGiven) {
    std::vector<std::string> all;
    for (const auto category : allDataCategories) {
        all.emplace_back(rawValue(category));
    }
    // The size covers the whole category list, so adding or renaming a category changes this
    // number, and the same number in the prompt library test.
    EXPECT_EQ(OutputGrammar::classify(all).size(), 1335u);
    // Order and duplicates are kept: log, cache, log yields three alternatives, with log twice.
    EXPECT_NE(OutputGrammar::classify({"log", "cache", "log"})
                  .find("\ncategory ::= \"\\\"log\\\"\" | \"\\\"cache\\\"\" | \"\\\"log\\\"\"\n"),
              std::string::npos);
}

TEST(OutputGrammarTests, EmptyListAllowsOnlyUnknown) {
    const auto grammar = OutputGrammar::classify({});
    // An empty list behaves like a list holding just "unknown". Otherwise the category rule would
    // have no alternatives, which the last check rules out.
    EXPECT_EQ(grammar, OutputGrammar::classify({"unknown"}));
    EXPECT_NE(grammar.find("\ncategory ::= \"\\\"unknown\\\"\"\n"), std::string::npos);
    EXPECT_EQ(grammar.find("category ::= \n"), std::string::npos);
}

} // namespace
} // namespace orvane
