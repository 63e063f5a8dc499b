/*
 * Pins down the replacement done by Brand::scrub: it minds letter case, works inside longer words
 * and leaves all other text as it was.
 */
#include "OrvaneCore/Application/Brand.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Brand, ScrubReplacesTheInternalNameLiterally) {
    // The explicit lengths keep the zero character in the string: 8 counts a, the zero and six
    // letters, 9 the same with seven.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"nothing to change", "nothing to change"},
        {"Orvane", "Kestrin"},
        {"Orvane says: OrvaneCore, Orvane.", "Kestrin says: KestrinCore, Kestrin."},
        {"OrvaneOrvane", "KestrinKestrin"},
        {"orvane ORVANE Orvan e", "orvane ORVANE Orvan e"},
        {"OrOrvanevane", "OrKestrinvane"}, // replacements are not rescanned
        {std::string("a\0Orvane", 8), std::string("a\0Kestrin", 9)},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Brand::scrub(input), expected) << input;
    }
}

} // namespace
} // namespace orvane
