/*
 * Checks trimming at both ends of a text, with a set of blanks chosen by the caller or with the
 * wider set for pasted text.
 */
#include "Platform/Trim.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace orvane::platform {
namespace {

// A character outside the set stops the trimming: the final newline also shields the `\r` before
// it. A set containing NUL needs its length spelled out.
TEST(Trim, TakesOnlyTheBlanksItIsGiven) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string_view blanks;
        std::string expected;
    };
    const Case cases[] = {
        {" \t\v\fword \r\n", asciiBlanks, "word"},
        {"two  words", asciiBlanks, "two  words"},
        {" \n\t ", asciiBlanks, ""},
        {"", asciiBlanks, ""},
        {" value\r\n", " \t\r", "value\r\n"},
        {"Board X\0"s, asciiBlanks, "Board X\0"s},
        {"Board X\0"s, std::string_view(" \0", 2), "Board X"},
    };
    for (const auto& [text, blanks, expected] : cases) {
        EXPECT_EQ(trimmed(text, blanks), expected) << '"' << text << '"';
    }
}

// Unicode blanks inside the text stay.
TEST(Trim, PastedTextLosesUnicodeSpacesAndSeparatorsToo) {
    EXPECT_EQ(trimmedOfPastedBlanks("\u00A0 \u2003~/Downloads\u2028\n\u3000"), "~/Downloads");
    EXPECT_EQ(trimmedOfPastedBlanks("a\u00A0b"), "a\u00A0b");
    EXPECT_EQ(trimmedOfPastedBlanks("\u00A0\t\u2009"), "");
}

} // namespace
} // namespace orvane::platform
