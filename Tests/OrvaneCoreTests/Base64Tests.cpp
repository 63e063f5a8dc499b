/*
 * Checks Base64 in both directions over one table of pairs, then hands the decoder malformed text,
 * which it must answer with nullopt instead of partial bytes.
 */
#include "OrvaneCore/JSON/Base64.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // The last pair reaches the end of the alphabet: FF FE splits into the six-bit values 63, 63
    // and 56, which give "//4" and one padding sign.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFF\xFE", "//4="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encoded(bytesOf(plain)), encoded);
        EXPECT_EQ(base64Decoded(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64, RefusesMalformedText) {
    for (const char* text : {"Zg=", "Z===", "Zg=A", "=Zm9", "Zg==Zm8=", "Zm9v!A==", "Zm9 v"}) {
        EXPECT_EQ(base64Decoded(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace orvane
