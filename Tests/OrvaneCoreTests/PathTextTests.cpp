#include "OrvaneCore/JSON/PathText.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::string_literals;

// Each path, its text, and the JSON document that text is written as.
struct PathCase {
    std::string path;
    std::string text;
    std::string document;
};

TEST(PathText, PathsComeBackByteForByteFromTheirJSON) {
    const PathCase cases[] = {
        {"Docs/report.pdf", "Docs/report.pdf", R"("Docs/report.pdf")"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"a\\b", "a\\b", R"("a\\b")"},
        {"", "", R"("")"},
        {"R/a\0b"s, "R/a\0b"s, R"("R/a\u0000b")"},
        // Latin-1 names, a lone continuation byte, a truncated sequence, a surrogate.
        {"N/bad\xFF.txt", "\0N/bad\\xff.txt"s, R"("\u0000N/bad\\xff.txt")"},
        {"single\xE9.txt", "\0single\\xe9.txt"s, R"("\u0000single\\xe9.txt")"},
        {"x\x80y", "\0x\\x80y"s, R"("\u0000x\\x80y")"},
        {"\xE2\x82", "\0\\xe2\\x82"s, R"("\u0000\\xe2\\x82")"},
        {"\xED\xA0\x80", "\0\\xed\\xa0\\x80"s, R"("\u0000\\xed\\xa0\\x80")"},
        // Beside an invalid byte, the valid characters stay and a backslash is escaped.
        {"caf\xC3\xA9\\\xFF", "\0caf\xC3\xA9\\x5c\\xff"s, "\"\\u0000caf\xC3\xA9\\\\x5c\\\\xff\""},
        // A path that begins with NUL is escaped, so it cannot be taken for the marker.
        {"\0a"s, "\0\\x00a"s, R"("\u0000\\x00a")"},
    };
    for (const auto& [path, text, document] : cases) {
        EXPECT_EQ(PathText::encoded(path), text);
        EXPECT_EQ(PathText::decoded(text), path);
        EXPECT_EQ(PathText::json(path).serialized(), document);
        const auto read = JSONValue::parse("{\"p\":" + document + "}");
        EXPECT_EQ(PathText::requiredMember(read, "p"), path);
    }
}

TEST(PathText, TextsWrittenBeforeReadAsThemselves) {
    // What earlier writers stored, repaired names included, is read unchanged.
    for (const std::string text : {"Docs/report.pdf", "N/bad\xEF\xBF\xBD.txt", "x\\xff"}) {
        EXPECT_EQ(PathText::decoded(text), text);
    }
}

TEST(PathText, MalformedEscapedFormsAreRefused) {
    for (const auto& text :
         {"\0a\\"s, "\0a\\x"s, "\0a\\xf"s, "\0a\\xg0"s, "\0a\\XFF"s, "\0a\\q00"s, "\0a\0b"s}) {
        EXPECT_EQ(PathText::decoded(text), std::nullopt) << text.substr(1);
    }
    const auto document = JSONValue::parse(R"({"p":"\u0000a\\", "q": 1, "l": ["a", 2]})");
    EXPECT_THROW(PathText::requiredMember(document, "p"), JSONDecodingError);
    EXPECT_THROW(PathText::requiredMember(document, "q"), JSONDecodingError);
    EXPECT_THROW(PathText::requiredMember(document, "missing"), JSONDecodingError);
    EXPECT_THROW(PathText::optionalListMember(document, "l"), JSONDecodingError);
    EXPECT_EQ(PathText::optionalMember(document, "missing"), std::nullopt);
}

TEST(PathText, ListsKeepEveryPath) {
    const std::vector<std::string> paths{"/var/cache/bad\xFF", "/var/cache/good"};
    const auto document = JSONValue::object({{"paths", PathText::json(paths)}});
    EXPECT_EQ(PathText::optionalListMember(JSONValue::parse(document.serialized()), "paths"),
              paths);
    EXPECT_EQ(PathText::optionalListMember(document, "absent"), std::nullopt);
}

} // namespace
} // namespace orvane
