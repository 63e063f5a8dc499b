#include "OrvaneCore/Text/Joined.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(Joined, TheSeparatorStandsOnlyBetweenTwoTexts) {
    struct Case {
        std::vector<std::string> texts;
        const char* separator;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ", ", ""},
        {{"Firefox"}, ", ", "Firefox"},
        {{"Firefox", "Thunderbird", "GIMP"}, ", ", "Firefox, Thunderbird, GIMP"},
        {{"", "b", ""}, "|", "|b|"},
        {{"a", "b"}, "", "ab"},
    };
    for (const auto& [texts, separator, expected] : cases) {
        EXPECT_EQ(joined(texts, separator), expected) << expected;
    }
    const std::vector<std::string> names{"a", "b", "c"};
    EXPECT_EQ(joined(names, "; ", 2), "a; b");
    EXPECT_EQ(joined(names, "; ", 5), "a; b; c");
}

} // namespace
} // namespace orvane
