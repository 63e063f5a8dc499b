/*
 * Checks how a command becomes a program path, with the search path's folders looked up below a
 * temporary root so that the programs installed on the machine play no part.
 */
#include "Platform/CommandSearch.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(CommandSearch, ABareNameIsFoundInTheFirstFolderOfTheSearchPathThatHoldsIt) {
    orvane::testing::TemporaryFolder root;
    std::filesystem::create_directories(root.path() / "usr/bin");
    std::filesystem::create_directories(root.path() / "usr/local/bin/folder-named");
    std::ofstream(root.path() / "usr/bin/xdg-user-dirs-update") << "#!/bin/sh\n";
    std::ofstream(root.path() / "usr/local/bin/xdg-user-dirs-update") << "#!/bin/sh\n";
    std::ofstream(root.path() / "here-only") << "#!/bin/sh\n";
    // here-only lies directly in the root, where the empty entry or the dot would find it if they
    // were searched.
    const std::string searchPath = "relative:/usr/local/bin:/usr/bin::.";

    struct Case {
        std::string command;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"xdg-user-dirs-update", "/usr/local/bin/xdg-user-dirs-update"},
        {"folder-named", std::nullopt}, // a folder is no program
        {"here-only", std::nullopt},    // the current folder is never searched
        {"no-such-program", std::nullopt},
        {"", std::nullopt},
        {"/opt/tool/run", "/opt/tool/run"}, // a path is taken as given
        {"bin/relative", "bin/relative"},
    };
    for (const auto& c : cases) {
        // Results are given without the root in front. The commands with a slash come back
        // unchanged although no such files exist, so they are not looked up.
        EXPECT_EQ(programOfCommand(c.command, searchPath, root.path()), c.expected) << c.command;
    }
    EXPECT_EQ(programOfCommand("xdg-user-dirs-update", "/usr/bin", root.path()),
              "/usr/bin/xdg-user-dirs-update");
}

} // namespace
} // namespace orvane::platform
