#include "Platform/StartedProgram.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane::platform {
namespace {

// real/kestrin is the running file; linked/kestrin a symbolic link to it; other/kestrin a
// different program of the same name.
class StartedProgramTest : public ::testing::Test {
protected:
    StartedProgramTest() {
        for (const char* name : {"real", "linked", "other"}) {
            std::filesystem::create_directories(folder.path() / name);
        }
        std::ofstream(folder.path() / "real" / "kestrin") << "running";
        std::ofstream(folder.path() / "other" / "kestrin") << "another";
        std::filesystem::create_symlink("../real/kestrin", folder.path() / "linked" / "kestrin");
    }

    std::string at(const std::string& relative) const { return folder / relative; }

    orvane::testing::TemporaryFolder folder;
};

TEST_F(StartedProgramTest, AnswersThePathOfTheStartNotOfTheFile) {
    struct Case {
        std::string argumentZero;
        std::string searchPath;
        std::string runningExecutable; // relative to the folder; empty for unknown
        std::optional<std::string> expected;
    };
    const std::string real = "real/kestrin";
    const Case cases[] = {
        // A path is taken as given, links unresolved, made absolute against the working folder.
        {at("linked/kestrin"), "", real, at("linked/kestrin")},
        {"linked/kestrin", "", real, at("linked/kestrin")},
        {"./kestrin", "", real, at("./kestrin")},
        {"../x/kestrin", "", "", at("../x/kestrin")},
        // A bare name: the first absolute entry whose file is the running one.
        {"kestrin", at("other") + ":" + at("linked") + ":" + at("real"), real,
         at("linked/kestrin")},
        {"kestrin", at("real") + ":" + at("linked"), real, at("real/kestrin")},
        // Relative and empty entries stand for the current folder and are never taken.
        {"kestrin", "linked::.:" + at("other"), real, at(real)},
        {"kestrin", "", real, at(real)},
        {"kestrin", at("linked"), "", std::nullopt},
        // Started without argument zero.
        {"", at("linked"), real, at(real)},
        {"", at("linked"), "", std::nullopt},
    };
    for (const auto& [argumentZero, searchPath, running, expected] : cases) {
        const auto started =
            startedProgramPath(argumentZero, folder.path(), searchPath,
                               running.empty() ? std::filesystem::path() : folder.path() / running);
        EXPECT_EQ(started,
                  expected ? std::optional<std::filesystem::path>(*expected) : std::nullopt)
            << argumentZero << " with PATH " << searchPath;
    }
}

TEST_F(StartedProgramTest, WithoutAWorkingFolderARelativeStartFallsBackToTheRunningFile) {
    EXPECT_EQ(startedProgramPath("linked/kestrin", "", "", folder.path() / "real" / "kestrin"),
              folder.path() / "real" / "kestrin");
}

TEST(StartedProgram, ThisProcessWasStartedAsItsOwnExecutable) {
    const auto started = startedProgramPath();
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(*started, "/proc/self/exe"));
}

} // namespace
} // namespace orvane::platform
