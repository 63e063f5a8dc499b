/*
 * Checks strict number parsing and the small helpers that read files through `SystemFiles`. The
 * parsing tests need only literals, while each file test fills its own temporary folder and
 * compares what comes back. Refused or missing input shows up as an empty optional, which is kept
 * apart from an empty string or a zero.
 */
#include "Platform/SystemFiles.hpp"
#include "Platform/WholeNumber.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane::platform {
namespace {

// Only the signed variant accepts a leading plus. Dropping that plus from "+-5" would leave a
// valid "-5", so a second sign has to be refused explicitly. The last case is 2^63, one more than
// the type holds, and gives nothing instead of a clamped value.
TEST(WholeNumber, TheNumberMustBeTheWholeText) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> plain;
        std::optional<std::int64_t> withSign;
    };
    const Case cases[] = {
        {"12", 12, 12},
        {"-3", -3, -3},
        {"+5", std::nullopt, 5},
        {"+-5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"12 ", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeNumber<std::int64_t>(c.text), c.plain) << c.text;
        EXPECT_EQ(signedWholeNumber<std::int64_t>(c.text), c.withSign) << c.text;
    }
    // A minus sign is refused for an unsigned type rather than wrapped to 4294967295.
    EXPECT_EQ(wholeNumber<std::uint32_t>("-1"), std::nullopt);
    EXPECT_EQ(wholeNumber<std::uint64_t>("ff", 16), 255u);
    EXPECT_EQ(wholeNumber<double>("1.50", std::chars_format::fixed), 1.5);
    // Fixed notation stops before the "e", and the unread rest makes the whole text invalid; the
    // default format reads the exponent.
    EXPECT_EQ(wholeNumber<double>("1e3", std::chars_format::fixed), std::nullopt);
    EXPECT_EQ(wholeNumber<double>("1e3"), 1000.0);
}

// `exists` follows a link to its target, while `entryExists` asks about the name itself, so the
// two differ only for the dangling link.
TEST(SystemFiles, ALinkThatLeadsNowhereIsAnEntryButNothingExistsThere) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "file") << "x";
    std::filesystem::create_symlink(folder / "file", folder / "to-file");
    std::filesystem::create_symlink(folder / "gone", folder / "to-nothing");
    struct Case {
        std::string name;
        bool exists;
        bool entryExists;
    };
    const Case cases[] = {
        {"file", true, true},
        {"to-file", true, true},
        {"to-nothing", false, true},
        {"absent", false, false},
    };
    for (const auto& [name, exists, entryExists] : cases) {
        EXPECT_EQ(SystemFiles::exists(folder / name), exists) << name;
        EXPECT_EQ(SystemFiles::entryExists(folder / name), entryExists) << name;
    }
}

TEST(SystemFiles, FirstLinesAreTrimmedOfBlanksAndTheDeviceTreeNul) {
    testing::TemporaryFolder folder;
    // Returns the path so that a file can be written and read in one expression; binary mode keeps
    // the bytes exactly as given.
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder.path() / name, std::ios::binary) << content;
        return (folder.path() / name).string();
    };
    // The explicit length of 8 brings the NUL into the string, which would otherwise end before
    // it.
    EXPECT_EQ(SystemFiles::firstLine(write("model", std::string("Board X\0", 8))), "Board X");
    EXPECT_EQ(SystemFiles::firstLine(write("padded", "  42 \r\nsecond\n")), "42");
    EXPECT_EQ(SystemFiles::firstLine(write("blank", " \n")), "");
    // Reads the file written by the line above, so the order matters: a blank first line is an
    // empty string there and no value here.
    EXPECT_EQ(SystemFiles::nonEmptyLine(folder.path() / "blank"), std::nullopt);
    EXPECT_EQ(SystemFiles::firstLine((folder.path() / "missing").string()), std::nullopt);

    EXPECT_EQ(SystemFiles::signedNumber(write("temp", "-4500\n")), -4500);
    // The 0x prefix selects base 16, so 0x1F is 31, whereas the unit after the 12 in the next case
    // makes the text no number.
    EXPECT_EQ(SystemFiles::unsignedNumber(write("hex", "0x1F\n")), 31u);
    EXPECT_EQ(SystemFiles::unsignedNumber(write("word", "12 kB\n")), std::nullopt);
}

// A cap below the size cuts the ten-byte text, unless `wholeOrNothing` is set, which then gives no
// value. A cap equal to the size still counts as whole. Links are followed by default, and
// `refuseLinks` leaves regular files readable.
TEST(SystemFiles, ReadsAreCutOrRefusedAsTheirRulesSay) {
    testing::TemporaryFolder folder;
    const auto file = (folder.path() / "state").string();
    std::ofstream(file, std::ios::binary) << "0123456789";
    const auto link = (folder.path() / "link").string();
    std::filesystem::create_symlink(file, link);

    struct Case {
        std::string path;
        SystemFiles::ReadRules rules;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {file, {.cap = 4}, "0123"},
        {file, {.cap = 10, .wholeOrNothing = true}, "0123456789"},
        {file, {.cap = 9, .wholeOrNothing = true}, std::nullopt},
        {link, {}, "0123456789"},
        {link, {.refuseLinks = true}, std::nullopt},
        {file, {.refuseLinks = true}, "0123456789"},
        {(folder.path() / "missing").string(), {}, std::nullopt},
    };
    for (const auto& [path, rules, expected] : cases) {
        EXPECT_EQ(SystemFiles::read(path, rules), expected)
            << path << " cap " << rules.cap << (rules.wholeOrNothing ? " whole" : "")
            << (rules.refuseLinks ? " no links" : "");
    }
}

} // namespace
} // namespace orvane::platform
