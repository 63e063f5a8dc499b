#include "KestrinSession.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

TEST(SystemDataCommandTest, ListsTheSystemAreasLargestFirst) {
    const KestrinSession session;
    if (const auto shared = session.whyTemporaryFoldersAreShared()) {
        GTEST_SKIP() << *shared;
    }
    const auto result = session.run({"system-data"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto document = result.json();
    EXPECT_EQ(*document["administrator"]->boolValue(), ::geteuid() == 0);
    double total = 0;
    double previous = std::numeric_limits<double>::infinity();
    for (const auto& item : *document["items"]->arrayValue()) {
        const double bytes = *item["bytes"]->numberValue();
        EXPECT_LE(bytes, previous);
        EXPECT_GE(bytes, 1'048'576);
        previous = bytes;
        total += bytes;
        EXPECT_EQ(item.objectValue()->size(), 6u);
        EXPECT_TRUE(item["path"]->stringValue()->starts_with("/"));
        EXPECT_NE(item["what"]->stringValue(), nullptr);
        EXPECT_NE(item["removable"]->boolValue(), std::nullopt);
    }
    EXPECT_EQ(*document["bytes"]->numberValue(), total);
}

// The areas are read below the system root the tests give, so the listing is the fixture's.
TEST(SystemDataCommandTest, ReadsTheAreasBelowTheSystemRoot) {
    const KestrinSession session;
    session.writeFile(session.systemRoot() + "/var/cache/bigtool/blob",
                      std::string(2'100'000, 'b'));
    session.writeFile(session.systemRoot() + "/var/log/small.log", "tiny");
    const auto result = session.run({"system-data"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto& items = *result.json()["items"]->arrayValue();
    ASSERT_EQ(items.size(), 1u) << result.out;
    EXPECT_EQ(*items[0]["path"]->stringValue(), "/var/cache/bigtool");
    EXPECT_GE(*items[0]["bytes"]->numberValue(), 2'100'000);
}

} // namespace
} // namespace orvane::testing
