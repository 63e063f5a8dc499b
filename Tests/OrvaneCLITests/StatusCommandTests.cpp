#include "KestrinSession.hpp"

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
