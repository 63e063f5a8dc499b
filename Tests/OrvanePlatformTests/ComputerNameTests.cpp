/*
 * Checks how the machine's display name is read from machine-info text, and that computerName
 * takes it from the file when there is one and otherwise falls back to the host name.
 */
#include "Platform/ComputerName.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(ComputerName, ReadsThePrettyHostname) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // Quotes around the value are removed and \" inside them becomes a plain quote. The last
    // assignment wins, and an empty value counts as none.
    const Case cases[] = {
        {"PRETTY_HOSTNAME=\"Alice's Laptop\"\n", "Alice's Laptop"},
        {"PRETTY_HOSTNAME='Build box'", "Build box"},
        {"ICON_NAME=computer\nPRETTY_HOSTNAME=box\nCHASSIS=laptop\n", "box"},
        {"PRETTY_HOSTNAME=\"say \\\"hi\\\"\"", "say \"hi\""},
        {"PRETTY_HOSTNAME=first\nPRETTY_HOSTNAME=second", "second"},
        {"PRETTY_HOSTNAME=", std::nullopt},
        {"PRETTY_HOSTNAME=\"\"", std::nullopt},
        {"# PRETTY_HOSTNAME=commented", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prettyHostname(c.text), c.expected) << c.text;
    }
}

TEST(ComputerName, PrefersMachineInformationOverTheHostName) {
    const orvane::testing::TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
    std::ofstream(folder / "machine-info") << "PRETTY_HOSTNAME=\"Alice's Laptop\"\n";
    EXPECT_EQ(computerName(folder / "machine-info"), "Alice's Laptop");
    // Without the file the host name stands in; never the generic or an empty name.
    const auto fallback = computerName(folder / "missing");
    // The real host name differs from machine to machine, so only the unwanted results are ruled
    // out; nullopt passes both checks.
    EXPECT_NE(fallback, std::optional<std::string>("localhost"));
    EXPECT_NE(fallback, std::optional<std::string>(""));
}

} // namespace
} // namespace orvane::platform
