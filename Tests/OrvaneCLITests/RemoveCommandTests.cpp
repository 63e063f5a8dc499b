#include "KestrinSession.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

const JSONValue removeUsage =
    JSONValue::object({{"error", "usage: remove <path>… --confirm"},
                       {"note", "items go to the quarantine and can be restored"}});

TEST(RemoveCommandTest, WithoutConfirmationOrPathNothingIsOpened) {
    const KestrinSession session;
    const std::string file = session.home() + "/a.txt";
    session.writeFile(file, "a");
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"remove", file}, {"remove", "--confirm"}, {"remove"}}) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.json(), removeUsage);
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(session.dataFolder()));
}

TEST(RemoveCommandTest, MovesAFileAndReportsWhatIsMissingOrRefused) {
    const KestrinSession session;
    const std::string file = session.home() + "/report.txt";
    const std::string target = session.home() + "/target.txt";
    const std::string link = session.home() + "/link";
    session.writeFile(file, "report");
    session.writeFile(target, "target");
    std::filesystem::create_symlink(target, link);

    const auto result = session.run({"remove", "~/gone.txt", file, link, "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out;
    const auto document = result.json();
    const auto& moved = *document["moved_to_quarantine"]->arrayValue();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(*moved[0]["path"]->stringValue(), file);
    EXPECT_GT(*moved[0]["quarantine_id"]->numberValue(), 0);

    const auto& problems = *document["problems"]->arrayValue();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], JSONValue::object({{"path", session.home() + "/gone.txt"},
                                              {"why", "does not exist"}}));
    // The link itself was examined, not what it points to, and the safety checks keep it.
    EXPECT_EQ(*problems[1]["path"]->stringValue(), link);
    EXPECT_FALSE(problems[1]["why"]->stringValue()->empty());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(KestrinSession::readFile(target), "target");
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace orvane::testing
