/*
 * Checks the reading of systemd-style unit files: `parse` turns text into groups of keys that can
 * be queried, and `words` splits a command line on its own. Malformed input is skipped, so lookups
 * return nothing instead of failing.
 */
#include "Platform/UnitFile.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

// Backslash and line break become one space, which joins the one before it and the two of
// indentation to make four. The comment in between does not end the continuation, nor does a
// backslash at the end of the text spoil the value.
TEST(UnitFile, GroupsRepeatedKeysAndContinuedLines) {
    const auto file = UnitFile::parse("# comment\n"
                                      "[Unit]\n"
                                      "Description=Sync \\\n"
                                      "# a comment inside the continued line\n"
                                      "  agent\n"
                                      "[Install]\n"
                                      "WantedBy=default.target\n"
                                      "; another comment\n"
                                      "WantedBy=graphical.target\n"
                                      "[Service]\n"
                                      "ExecStart=/usr/bin/last \\");
    EXPECT_EQ(file.value("Unit", "Description"), "Sync    agent");
    EXPECT_EQ(file.values("Install", "WantedBy"),
              (std::vector<std::string>{"default.target", "graphical.target"}));
    EXPECT_EQ(file.value("Install", "Missing"), std::nullopt);
    EXPECT_EQ(file.value("Service", "ExecStart"), "/usr/bin/last");
    EXPECT_FALSE(file.hasGroup("Timer"));
}

// The unclosed header neither opens a group nor closes `Service`, so the key after it still
// belongs there.
TEST(UnitFile, OddLinesAreSkippedAsTheServiceManagerSkipsThem) {
    const auto file = UnitFile::parse("Key=outside a group\n"
                                      "[Service]\n"
                                      "not a key line\n"
                                      "[broken\n"
                                      "ExecStart=/usr/bin/hidden-behind-odd-lines\n");
    EXPECT_EQ(file.value("Service", "ExecStart"), "/usr/bin/hidden-behind-odd-lines");
    EXPECT_EQ(file.values("Service", "not a key line"), std::vector<std::string>{});
}

TEST(UnitFile, CommandLinesSplitIntoWords) {
    EXPECT_EQ(UnitFile::words(R"(/usr/bin/tool "two words" 'x y' a\ b)"),
              (std::vector<std::string>{"/usr/bin/tool", "two words", "x y", "a b"}));
    EXPECT_TRUE(UnitFile::words("   ").empty());
}

} // namespace
} // namespace orvane::platform
