#include "KestrinSession.hpp"
#include "Platform/ChildProcess.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

TEST(StatusCommandTest, ReportsTheMachineAndWhatTheDataFolderHolds) {
    const KestrinSession session;
    ASSERT_EQ(session.run({"cpu-limit", "set", "Safari", "80"}).status, 0);
    const auto result = session.run({"status"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto& document = result.json();
    EXPECT_NE(document["system"]->objectValue(), nullptr);
    EXPECT_NE((*document["system"])["cpu"], nullptr);
    EXPECT_EQ(*(*document["scan"])["indexed_items"]->numberValue(), 0);
    EXPECT_TRUE((*document["scan"])["roots"]->arrayValue()->empty());
    EXPECT_EQ(*document["quarantine_bytes"]->numberValue(), 0);
    const auto& limits = *document["cpu_limits"]->arrayValue();
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(*limits[0]["app"]->stringValue(), "Safari");
    EXPECT_EQ(*limits[0]["limit_percent"]->numberValue(), 80);
    EXPECT_EQ(limits[0].objectValue()->size(), 2u);
}

// On a busy machine the busiest application has a processor share: the command waits for a
// second process sample instead of reporting the first one's 0 %.
TEST(StatusCommandTest, TheBusiestApplicationHasAShare) {
    const KestrinSession session;
    platform::LaunchOptions options;
    options.standardOutput = platform::Redirection::nullDevice();
    platform::ChildProcess busy("/bin/sh", {"-c", "while :; do :; done"}, options);
    const auto result = session.run({"status"});
    busy.kill();
    ASSERT_EQ(result.status, 0) << result.err;
    const auto* top = (*result.json()["system"])["top_cpu"]->arrayValue();
    ASSERT_NE(top, nullptr);
    ASSERT_FALSE(top->empty());
    const auto share = (*top)[0]["cpu_percent"]->numberValue();
    ASSERT_TRUE(share.has_value()) << result.out;
    EXPECT_GT(*share, 0);
}

TEST(StatusCommandTest, WithoutADataFolderAnswersTheSystemAlone) {
    KestrinSession session;
    // A data home that is a file: the data folder cannot be made.
    const std::string blocked = session.root().path() / "blocked";
    session.writeFile(blocked, "");
    for (auto& variable : session.environment()) {
        if (variable.starts_with("XDG_DATA_HOME=")) {
            variable = "XDG_DATA_HOME=" + blocked;
        }
    }
    const auto result = session.run({"status"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_NE(result.json().objectValue(), nullptr);
    EXPECT_EQ(result.json().objectValue()->size(), 1u);
    EXPECT_NE(result.json()["system"]->objectValue(), nullptr);
}

} // namespace
} // namespace orvane::testing
