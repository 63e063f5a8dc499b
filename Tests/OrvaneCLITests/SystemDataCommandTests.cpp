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

} // namespace
} // namespace orvane::testing
