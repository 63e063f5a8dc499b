/*
 * Compares lowered text with a table of expected results: A to Z change, while digits, punctuation
 * and bytes above 0x7F stay.
 */
#include "Platform/AsciiCase.hpp"

#include <gtest/gtest.h>
#include <string>

namespace orvane::platform {
namespace {

TEST(AsciiCase, OnlyTheAsciiCapitalsAreLowered) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the string; a plain literal would end there.
    const std::pair<std::string, std::string> cases[] = {
        {"Package ID.AppImage", "package id.appimage"},
        {"x86_PKG_TEMP 0-9 @[`{", "x86_pkg_temp 0-9 @[`{"},
        {"\xC3\x84rger \xC3\x89T\xC3\x89", "\xC3\x84rger \xC3\x89t\xC3\x89"},
        {"\xFF\x80Z\0Q"s, "\xFF\x80z\0q"s},
        {"", ""},
    };
    for (const auto& [text, lowered] : cases) {
        EXPECT_EQ(asciiLowercased(text), lowered) << text;
    }
}

} // namespace
} // namespace orvane::platform
