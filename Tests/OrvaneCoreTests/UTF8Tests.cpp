/*
 * Runs one table of valid, truncated, overlong, surrogate and out-of-range strings through
 * repairedUTF8, and checks that isValidUTF8 accepts just those that repair leaves unchanged.
 */
#include "OrvaneCore/Text/UTF8.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(UTF8, RepairReplacesEachMaximalInvalidSubpart) {
    // Two literals are split before "b" because a hex escape swallows every hex digit after it.
    // The string holding a NUL passes its length, 3, or it would end at "a".
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},             // truncated three-byte sequence: one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong: both bytes invalid
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [input, repaired] : cases) {
        EXPECT_EQ(repairedUTF8(input), repaired);
        EXPECT_EQ(isValidUTF8(input), input == repaired);
    }
}

} // namespace
} // namespace orvane
