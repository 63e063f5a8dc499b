/*
 * Checks how path patterns are compiled, matched against split paths and refused. A pattern and a
 * path both become lists of lower-cased components, and a match is reported as the number of
 * leading path components it covers. Single components are also tested alone through the glob
 * function, where wildcards count characters as a reader sees them.
 */
#include "OrvaneStorage/Rules/CompiledPattern.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Sends each name through the splitter that real paths use, so both sides of a match are folded
// alike. Each argument must be one non-empty component: only the first part of the split is kept.
std::vector<std::string> lowered(std::initializer_list<const char*> components) {
    std::vector<std::string> result;
    for (const char* c : components) {
        result.push_back(CompiledPattern::componentsOf(std::string("/") + c).front().text);
    }
    return result;
}

TEST(PathPatterns, AnchoredPatternUnderTheHomeFolder) {
    const auto pattern = CompiledPattern::compile("~/Library/Caches/*", "/Users/ann");
    ASSERT_TRUE(pattern);
    EXPECT_FALSE(pattern->anyDepth());
    EXPECT_EQ(pattern->components(),
              (std::vector<std::string>{"users", "ann", "library", "caches", "*"}));
    // Only literal letters count, not separators or the star: users 5, ann 3, library 7 and caches
    // 6 make 21.
    EXPECT_EQ(pattern->literalCharacters(), 21U);
    // The star takes exactly com.Example, so 5 of the 6 components are covered and x lies beneath
    // the match.
    EXPECT_EQ(pattern->matchedPrefixLength(
                  lowered({"Users", "Ann", "Library", "Caches", "com.Example", "x"})),
              5U);
    // The star needs a component of its own, so the Caches folder itself doesn't match.
    EXPECT_EQ(pattern->matchedPrefixLength(lowered({"Users", "ann", "Library", "Caches"})),
              std::nullopt);
}

TEST(PathPatterns, AnyDepthPatternTakesTheDeepestMatch) {
    const auto pattern = CompiledPattern::compile("**/node_modules", "/Users/ann");
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(pattern->anyDepth());
    // The name stands at positions 4 and 6, and the deeper one wins.
    EXPECT_EQ(pattern->matchedPrefixLength(
                  lowered({"Users", "ann", "p", "node_modules", "x", "node_modules", "y"})),
              6U);
}

TEST(PathPatterns, TextsThatDoNotCompile) {
    // Refused are texts without a leading slash or home sign, texts that name no component, parent
    // steps, and a double star anywhere but at the start. A tilde counts only alone or before a
    // slash.
    for (const char* text :
         {"node_modules", "/", "**/", "/a/../b", "/a/**/b", "~/**/x", "", "~x"}) {
        EXPECT_FALSE(CompiledPattern::compile(text, "/Users/ann")) << text;
    }
    const auto home = CompiledPattern::compile("~", "/Users/ann");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->components(), (std::vector<std::string>{"users", "ann"}));
    const auto doubled = CompiledPattern::compile("//a//b/", "/h");
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->components(), (std::vector<std::string>{"a", "b"}));
}

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(PathPatterns, ComponentGlobs) {
    // A star may stand for nothing, a question mark takes exactly one character, the dot is
    // literal, and the whole component has to match.
    const GlobCase cases[] = {
        {"*.photoslibrary", "holiday.photoslibrary", true},
        {"*.photoslibrary", ".photoslibrary", true},
        {"*.photoslibrary", "holiday.photoslibrary.old", false},
        {"chrome*", "chrome", true},
        {"chrome*", "chrome beta", true},
        {"??", "ab", true},
        {"??", "a", false},
        {"??", "abc", false},
        {".", "a", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        // One user-perceived character each: a decomposed é, and a flag of two code points.
        {"caf?", "cafe\xCC\x81", true},
        {"?", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", true},
    };
    for (const GlobCase& c : cases) {
        EXPECT_EQ(CompiledPattern::glob(c.pattern, c.text), c.matches)
            << c.pattern << " / " << c.text;
    }
}

TEST(PathPatterns, LetterCaseAndCanonicalEquivalence) {
    const auto pattern = CompiledPattern::compile("/Data/CAF\xC3\x89/STRASSE", "/h");
    ASSERT_TRUE(pattern);
    // Decomposed É in the path, full lower-casing on both sides.
    const auto path = CompiledPattern::componentsOf("/data/cafe\xCC\x81/strasse/x");
    // The trailing x is beyond the pattern, so 3 of the 4 components are covered.
    EXPECT_EQ(pattern->matchedPrefixLength(path), 3U);
}

} // namespace
} // namespace orvane
