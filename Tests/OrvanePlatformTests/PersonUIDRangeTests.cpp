/*
 * Checks how the range of user ids that belong to persons is taken from a login definitions file,
 * and which ids fall within it. Definitions are written to a temporary folder and read back
 * through fromLoginDefinitions. A missing or unusable value is filled from the default range, and
 * a file that cannot serve at all gives that range whole.
 */
#include "Platform/PersonUIDRange.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane::platform {
namespace {

constexpr PersonUIDRange debian{1000, 60000};

TEST(PersonUIDRange, TheLoginDefinitionsGiveTheRangeAndDebiansFillWhatTheyLack) {
    struct Case {
        const char* name;
        // Absent: no file at all.
        std::optional<std::string> definitions;
        PersonUIDRange range;
    };
    // A bad value spoils only its own key: "many" leaves 1000, while 7000 from the next line still
    // counts. If the ends contradict each other, both are dropped: 5000 to 4000 gives 1000 to
    // 60000, and so does 70000, which lies past the default end. Hexadecimal 0x7530 is 28672 +
    // 1280 + 48 = 30000. 4294967296 is 2 to the 32nd and no longer fits an id; one less is the id
    // -1, which stands for no user.
    const Case cases[] = {
        {"no file", std::nullopt, debian},
        {"empty", "", debian},
        {"both", "UID_MIN 500\nUID_MAX 30000\n", {500, 30000}},
        {"only the first", "UID_MIN 2000\n", {2000, 60000}},
        {"only the last", "UID_MAX 5000\n", {1000, 5000}},
        {"neither, but others", "GID_MIN 500\nSYS_UID_MAX 999\nUMASK 022\n", debian},
        {"commented out", "#UID_MIN 500\n  # UID_MAX 700\n", debian},
        {"a comment after the value", "UID_MIN 1500 # persons\nUID_MAX\t\t9000\n", {1500, 9000}},
        {"blanks and tabs around", "   UID_MIN\t  1200  \n\tUID_MAX   40000\t\n", {1200, 40000}},
        {"quoted and hexadecimal", "UID_MIN \"1100\"\nUID_MAX 0x7530\n", {1100, 30000}},
        {"the last of a repeated key", "UID_MIN 500\nUID_MIN 1500\n", {1500, 60000}},
        {"a key without a value", "UID_MIN\nUID_MAX 7000\n", {1000, 7000}},
        {"not a number", "UID_MIN many\nUID_MAX 7000\n", {1000, 7000}},
        {"negative", "UID_MIN -1\n", debian},
        {"beyond a user id", "UID_MAX 4294967296\n", debian},
        {"the id of no user", "UID_MAX 4294967295\n", debian},
        {"a key only in part", "UID_MINIMUM 500\nXUID_MAX 700\n", debian},
        {"ends before it begins", "UID_MIN 5000\nUID_MAX 4000\n", debian},
        {"begins after Debian's end", "UID_MIN 70000\n", debian},
        {"no line break at the end", "UID_MAX 20000", {1000, 20000}},
    };
    testing::TemporaryFolder folder;
    for (const auto& [name, definitions, range] : cases) {
        // The case name serves as the file name, so each case has its own file and none sees the
        // text of another.
        const auto path = folder.path() / name;
        if (definitions) {
            std::ofstream(path, std::ios::binary) << *definitions;
        }
        EXPECT_EQ(PersonUIDRange::fromLoginDefinitions(path), range) << name;
    }
}

TEST(PersonUIDRange, AFolderOrAnOversizedFileIsNoDefinitions) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / "login.defs");
    EXPECT_EQ(PersonUIDRange::fromLoginDefinitions(folder.path() / "login.defs"), debian);

    const auto huge = folder.path() / "huge";
    {
        // The inner block closes the stream, so the whole text is on disk before it is read.
        std::ofstream out(huge, std::ios::binary);
        out << "UID_MIN 500\n";
        // 2 << 20 is 2097152 bytes. The valid line at the start must not count either: an
        // oversized file is refused whole, not read up to a limit.
        out << std::string(2u << 20, '#');
    }
    EXPECT_EQ(PersonUIDRange::fromLoginDefinitions(huge), debian);
}

TEST(PersonUIDRange, BothEndsBelongToTheRange) {
    struct Case {
        std::uint32_t uid;
        bool person;
    };
    // Tests the ids just outside and exactly on both ends: 999 and 60001 are out, 1000 and 60000
    // are in.
    const Case cases[] = {{0, false},     {999, false},    {1000, true},
                          {60000, true},  {60001, false},  {65534, false}};
    for (const auto& [uid, person] : cases) {
        EXPECT_EQ(debian.contains(uid), person) << uid;
    }
}

} // namespace
} // namespace orvane::platform
