/*
 * Covers the prompt library from JSON text to finished chat messages: decoding, looking up the
 * tasks, filling in placeholders, and loading from a folder or from the bundled copy. Two helpers
 * build small library texts, so each test states only what differs. Malformed JSON and wrong
 * shapes surface as JSONError, while a missing file or task surfaces as LoadError. The last test
 * ties the bundled prompts to the category list and the output grammar.
 */
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// `tasks` is spliced in as the inside of an object, so callers join several entries with commas
// themselves; `categories` must be a complete JSON array.
std::string library(const std::string& tasks, const std::string& categories = R"(["cache"])") {
    return R"({"protocol_version":3,"tasks":{)" + tasks + R"(},"categories":)" + categories + "}";
}

// The name is repeated in the system text, giving "S plan" or "S answer", so a test can tell which
// task it got back.
std::string task(const std::string& name) {
    return "\"" + name + R"(":{"system":"S )" + name +
           R"(","user_template":"U {item}","max_tokens":64})";
}

using Values = std::map<std::string, std::string, std::less<>>;

TEST(PromptLibraryTests, SubstitutesPlaceholdersLeftToRight) {
    struct Case {
        std::string_view userTemplate;
        Values values;
        std::string_view expected;
    };
    // Inserted text is not scanned again, so a value that is itself "{item}" stays as it is. Names
    // must match exactly, spaces included, and an unknown name or an unclosed brace is left in
    // place. In "{outer {item} b}" the inner placeholder is still found.
    const Case cases[] = {
        {"{item} and {item}", {{"item", "X"}}, "X and X"},
        {"before {other} after", {{"item", "X"}}, "before {other} after"},
        {"a {outer {item} b} c", {{"item", "X"}}, "a {outer X b} c"},
        {"open { never closed", {{"item", "X"}}, "open { never closed"},
        {"{item}", {{"item", "{item}"}}, "{item}"},
        {"{}{ item}", {{"", "E"}, {"item", "X"}}, "E{ item}"},
        {"no placeholders", {}, "no placeholders"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(PromptLibrary::substitute(testCase.userTemplate, testCase.values),
                  testCase.expected)
            << testCase.userTemplate;
    }
}

TEST(PromptLibraryTests, DecodesTheFileShape) {
    const auto loaded = PromptLibrary::fromData(
        library(task("plan") + "," + task("answer") + "," + task("classify") + "," + task("extra"),
                R"(["cache","log"])"));
    EXPECT_EQ(loaded.protocolVersion(), 3);
    // Four tasks go in and three come out: the unknown "extra" is ignored, not refused.
    EXPECT_EQ(loaded.tasks().size(), 3u);
    EXPECT_EQ(loaded.categories(), (std::vector<std::string>{"cache", "log"}));
    EXPECT_EQ(loaded.prompt(AssistantTask::answer).system, "S answer");

    const auto messages = loaded.messages(AssistantTask::classify, {{"item", R"({"a":1})"}});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (ChatMessage{ChatMessage::Role::system, "S classify"}));
    EXPECT_EQ(messages[1], (ChatMessage{ChatMessage::Role::user, R"(U {"a":1})"}));
}

TEST(PromptLibraryTests, FirstMissingTaskInLookupOrderIsReported) {
    try {
        // Both answer and classify are missing here. Only answer is named, so it is looked up
        // before classify.
        PromptLibrary::fromData(library(task("plan")));
        FAIL() << "expected missingTask";
    } catch (const PromptLibrary::LoadError& error) {
        EXPECT_EQ(error, PromptLibrary::LoadError::missingTask("answer"));
        EXPECT_STREQ(error.what(), R"(missingTask("answer"))");
    }
}

TEST(PromptLibraryTests, DecodingErrorsPassUnchanged) {
    const std::string all = task("plan") + "," + task("answer") + "," + task("classify");
    // In order: broken syntax, no protocol version, a fractional version, a category that is not a
    // string, and a task without its user template. The last text also lacks two tasks, yet the
    // decoding error comes first.
    const std::string refused[] = {
        "{not json",
        R"({"tasks":{},"categories":[]})",
        R"({"protocol_version":1.5,"tasks":{},"categories":[]})",
        library(all, R"(["cache",3])"),
        library(R"("plan":{"system":"s","max_tokens":1})"),
    };
    for (const auto& text : refused) {
        EXPECT_THROW(PromptLibrary::fromData(text), JSONError) << text;
    }
}

TEST(PromptLibraryTests, LoadsFromAFolderOrReportsTheMissingResource) {
    testing::TemporaryFolder folder;
    try {
        PromptLibrary::load(folder.path());
        FAIL() << "expected missingResource";
    } catch (const PromptLibrary::LoadError& error) {
        EXPECT_EQ(error, PromptLibrary::LoadError::missingResource());
    }
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before it is loaded below.
    std::ofstream(folder / "prompts.json")
        << library(task("plan") + "," + task("answer") + "," + task("classify"));
    EXPECT_EQ(PromptLibrary::load(folder.path()).protocolVersion(), 3);
}

TEST(PromptLibraryTests, BundledLibraryFitsTheGrammarAndParser) {
    const auto& bundled = PromptLibrary::bundled();
    // Equal addresses show that each call returns the same instance, not a fresh copy.
    EXPECT_EQ(&bundled, &PromptLibrary::bundled());
    std::vector<std::string> names;
    for (const auto category : allDataCategories) {
        names.emplace_back(rawValue(category));
    }
    // The bundled file must list the categories in the same order as the code. A new category
    // therefore needs an entry there and a mention in the classify system text, which the loop
    // below checks.
    EXPECT_EQ(bundled.categories(), names);
    EXPECT_EQ(OutputGrammar::classify(bundled.categories()).size(), 1335u);
    const auto& classify = bundled.prompt(AssistantTask::classify);
    EXPECT_NE(classify.userTemplate.find("{item}"), std::string::npos);
    EXPECT_GT(classify.maxTokens, 0);
    for (const auto& name : names) {
        EXPECT_NE(classify.system.find(name), std::string::npos) << name;
    }
}

} // namespace
} // namespace orvane
