#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/stat.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What stands at the target before the write.
enum class Before { nothing, wideFile, linkToOtherFile };

struct WriteCase {
    const char* name;
    Before before;
    mode_t mode;
};

class AtomicFileTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(AtomicFileTest, TheTargetHoldsTheNewBytesWithTheGivenModeAndNothingIsLeftBeside) {
    const testing::TemporaryFolder folder;
    const fs::path target = folder.path() / "out.jsonl";
    const fs::path other = folder.path() / "other";
    switch (GetParam().before) {
    case Before::nothing:
        break;
    case Before::wideFile:
        std::ofstream(target) << "old contents, longer than the new ones";
        fs::permissions(target, fs::perms::all);
        break;
    case Before::linkToOtherFile:
        std::ofstream(other) << "not to be touched";
        fs::create_symlink(other, target);
        break;
    }

    ASSERT_FALSE(AtomicFile::write(target, "{\"a\":1}\n", GetParam().mode));

    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contentsOf(target), "{\"a\":1}\n");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, GetParam().mode);
    if (GetParam().before == Before::linkToOtherFile) {
        EXPECT_EQ(contentsOf(other), "not to be touched");
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"out.jsonl", "other"}));
    } else {
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"out.jsonl"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, AtomicFileTest,
    ::testing::Values(WriteCase{"NewFile", Before::nothing, 0600},
                      WriteCase{"WideFileBecomesPrivate", Before::wideFile, 0600},
                      WriteCase{"LinkIsReplacedNotFollowed", Before::linkToOtherFile, 0600},
                      WriteCase{"OtherModesAreKeptExactly", Before::nothing, 0640}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicFileFailureTest, AFailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile) {
    const testing::TemporaryFolder folder;
    const fs::path target = folder.path() / "taken";
    fs::create_directories(target / "inside");

    const std::error_code error = AtomicFile::write(target, "text", 0600);
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"taken"});

    const std::error_code missing =
        AtomicFile::write(folder.path() / "no/such/folder/f", "x", 0600);
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace orvane
