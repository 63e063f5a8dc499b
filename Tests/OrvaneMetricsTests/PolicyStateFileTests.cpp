/*
 * Checks the JSON file that records active policies under the pid of their owner: its exact bytes,
 * a round trip through the disk, and what decoding rejects. Reading reports failure as an empty
 * result and not as an exception, so callers have to test for it.
 */
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// A throttle that expires 1800 seconds after it was applied, so 20.25 gives 1820.25.
ActivePolicy throttle(double appliedAt) {
    return ActivePolicy{812,
                        123,
                        "Safari",
                        PolicyKind::throttle,
                        Date(appliedAt),
                        Date(appliedAt + 1800),
                        0.3,
                        std::nullopt,
                        std::nullopt};
}

// Keys come out sorted, empty optional fields are left out, whole numbers have no decimal point,
// and a slash is escaped.
TEST(PolicyStateFileTest, WritesTheExactBytes) {
    PolicyStateFile file{1, 501, {throttle(20.25)}};
    EXPECT_EQ(
        file.encoded(),
        R"({"entries":[{"appliedAt":20.25,"expiresAt":1820.25,"kind":"throttle","name":"Safari","pid":812,"runFraction":0.3,"startTime":123}],"ownerPID":501,"version":1})");
    // No expiry but a rule key, the reverse of the entry above. The large start time must keep
    // every digit.
    ActivePolicy limit{9,
                       1760000000123456,
                       "a/b",
                       PolicyKind::throttle,
                       Date(5),
                       std::nullopt,
                       0.45,
                       std::nullopt,
                       std::string("safari")};
    EXPECT_EQ(
        PolicyStateFile({1, 2, {limit}}).encoded(),
        R"({"entries":[{"appliedAt":5,"kind":"throttle","name":"a\/b","pid":9,"ruleKey":"safari","runFraction":0.45,"startTime":1760000000123456}],"ownerPID":2,"version":1})");
}

TEST(PolicyStateFileTest, RoundTripsThroughTheFile) {
    testing::TemporaryFolder folder;
    // The test does not create "new", so write has to.
    const auto path = PolicyStateFile::path(folder.path() / "new", 77);
    PolicyStateFile file{1, 77, {throttle(1), throttle(2)}};
    file.entries[1].pid = 813;
    file.write(path);
    EXPECT_EQ(path.filename(), "active-policies-77.json");
    EXPECT_EQ(PolicyStateFile::load(path), file);
    EXPECT_EQ(PolicyStateFile::all(folder.path() / "new"), std::vector{path});
}

TEST(PolicyStateFileTest, DecodingIsStrictAboutKindsAndRequiredKeys) {
    const std::string entry = R"({"appliedAt":1,"kind":"KIND","name":"x","pid":5,"startTime":6})";
    // The version is passed with its leading comma, so an empty string leaves the key out and the
    // JSON stays valid.
    auto document = [&](const std::string& kind, const std::string& version) {
        auto text = entry;
        text.replace(text.find("KIND"), 4, kind);
        return R"({"entries":[)" + text + R"(],"ownerPID":3)" + version + "}";
    };
    EXPECT_TRUE(PolicyStateFile::decode(document("background", R"(,"version":1)")));
    // An unfamiliar version number is kept, not rejected.
    EXPECT_EQ(PolicyStateFile::decode(document("nice", R"(,"version":7)"))->version, 7);
    // One unknown kind makes the whole document fail, not just that entry.
    EXPECT_FALSE(PolicyStateFile::decode(document("pause", R"(,"version":1)")));
    EXPECT_FALSE(PolicyStateFile::decode(document("throttle", "")));
    EXPECT_FALSE(PolicyStateFile::decode("{"));
    EXPECT_FALSE(PolicyStateFile::load("/nonexistent/active-policies-1.json"));
}

} // namespace
} // namespace orvane
