/*
 * Checks how AppDataSource answers storage questions with the help of a StorageAssistantProvider.
 * An overview goes from the provider to the data source, which writes the root volume's sizes from
 * the snapshot into it; the other questions and their answers pass straight through.
 * ScriptedProvider makes both paths visible, and NoStorageProvider's fixed answers are the ones
 * expected when a source gets no provider of its own.
 */
#include "DataSourceFixture.hpp"
#include "OrvaneAssistantData/NoStorageProvider.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane {
namespace {

using testing::DataSourceFixture;

// The comparison is between parsed values, so spacing in this text does not matter, but the reason
// has to match to the letter.
const JSONValue noScan = JSONValue::parse(
    R"({"available": false, "reason": "no storage scan is available here; open Kestrin and run a scan on the Disk page"})");

// A provider that answers what the test sets and remembers the arguments it was given.
class ScriptedProvider final : public StorageAssistantProvider {
public:
    explicit ScriptedProvider(const JSONValue& overview) : overview_(overview) {}

    JSONValue storageOverview(std::stop_token) noexcept override { return overview_; }
    // The arguments are put into the answer instead of being stored, so a test sees from the
    // returned JSON whether the data source changed them on the way. The three methods below work
    // the same way.
    JSONValue directoryDetails(const std::string& path, std::int64_t limit,
                               std::stop_token) noexcept override {
        return JSONValue::object({{"path", path}, {"limit", limit}});
    }
    JSONValue cleanupCandidates(std::int64_t limit, std::stop_token) noexcept override {
        return JSONValue::object({{"limit", limit}});
    }
    JSONValue appDependencies(const std::string& bundleID, std::stop_token) noexcept override {
        return JSONValue::object({{"bundle_id", bundleID}});
    }
    JSONValue storageHistory(double days, std::stop_token) noexcept override {
        return JSONValue::object({{"days", days}});
    }

private:
    JSONValue overview_;
};

// The arguments have no influence: an empty path and a limit of -1 get the same answer as ordinary
// values.
TEST(NoStorageProvider, EveryQuestionButTheOverviewSaysThereIsNoScan) {
    NoStorageProvider provider;
    EXPECT_EQ(provider.storageOverview({}),
              JSONValue::parse(R"({"scan_coverage": "none", "note": "no storage scan has been run )"
                               R"(yet; only volume totals are known."})"));
    EXPECT_EQ(NoStorageProvider::none(), noScan);
    EXPECT_EQ(provider.directoryDetails("", -1, {}), noScan);
    EXPECT_EQ(provider.cleanupCandidates(10, {}), noScan);
    EXPECT_EQ(provider.appDependencies("org.mozilla.firefox", {}), noScan);
    EXPECT_EQ(provider.storageHistory(30, {}), noScan);
}

// Without a root volume the provider's answer stays as it is. With one, used space is total minus
// available and never below zero, so 1000 and 1200 give 0. The 7 purgeable bytes come from the
// fixture's volume.
TEST(AppDataSourceStorage, OverviewIsCompletedWithTheRootVolumesSizes) {
    const struct {
        std::vector<VolumeInfo> volumes;
        std::string expected;
    } cases[] = {
        {{}, R"({"scan_coverage": "none",
                 "note": "no storage scan has been run yet; only volume totals are known."})"},
        {{DataSourceFixture::rootVolume(1000, 400)},
         R"({"scan_coverage": "none",
             "note": "no storage scan has been run yet; only volume totals are known.",
             "total_bytes": 1000, "available_bytes": 400, "used_bytes": 600,
             "purgeable_bytes": 7, "purgeable_note": "purgeable space is a system estimate"})"},
        {{DataSourceFixture::rootVolume(1000, 1200)},
         R"({"scan_coverage": "none",
             "note": "no storage scan has been run yet; only volume totals are known.",
             "total_bytes": 1000, "available_bytes": 1200, "used_bytes": 0,
             "purgeable_bytes": 7, "purgeable_note": "purgeable space is a system estimate"})"},
    };
    for (const auto& testCase : cases) {
        DataSourceFixture fixture;
        // Starting from the empty snapshot shows that the sizes need nothing but the volume list.
        fixture.snapshot = SystemSnapshot::empty();
        fixture.snapshot.disk.volumes = testCase.volumes;
        EXPECT_EQ(fixture.source()->storageOverview({}), JSONValue::parse(testCase.expected));
    }
}

// On a key that both sides supply, the snapshot wins: the provider's total of 1 becomes 1000. Keys
// that only the provider has, such as the scan coverage, are kept.
TEST(AppDataSourceStorage, ProviderSizesAreReplacedAndAnswersThatAreNoObjectPassUnchanged) {
    DataSourceFixture fixture;
    fixture.snapshot.disk.volumes = {DataSourceFixture::rootVolume(1000, 400)};
    auto source = fixture.source(std::make_unique<ScriptedProvider>(
        JSONValue::object({{"total_bytes", 1}, {"scan_coverage", "full"}})));
    const auto overview = source->storageOverview({});
    EXPECT_EQ(overview["total_bytes"]->numberValue(), 1000);
    EXPECT_EQ(overview["scan_coverage"]->stringValue() != nullptr, true);

    // An array, a string and null have no keys to add sizes to. A root volume is set all the same,
    // so an unchanged answer cannot be due to missing sizes.
    const JSONValue others[] = {JSONValue::array({1, 2}), JSONValue("scanning"), JSONValue()};
    for (const auto& answer : others) {
        DataSourceFixture other;
        other.snapshot.disk.volumes = {DataSourceFixture::rootVolume(1000, 400)};
        EXPECT_EQ(other.source(std::make_unique<ScriptedProvider>(answer))->storageOverview({}),
                  answer);
        // The kind of answer is checked before the snapshot is fetched, so no read is spent on it.
        EXPECT_EQ(other.snapshotReads, 0);
    }
}

// The data source neither checks nor limits these arguments, so a provider has to cope with
// negative limits, empty names and relative paths itself.
TEST(AppDataSourceStorage, OtherQuestionsReachTheProviderUnchanged) {
    DataSourceFixture fixture;
    auto source = fixture.source(std::make_unique<ScriptedProvider>(JSONValue()));
    EXPECT_EQ(source->directoryDetails("../etc", -1, {}),
              JSONValue::object({{"path", "../etc"}, {"limit", -1}}));
    EXPECT_EQ(source->cleanupCandidates(100'000, {}), JSONValue::object({{"limit", 100'000}}));
    EXPECT_EQ(source->appDependencies("", {}), JSONValue::object({{"bundle_id", ""}}));
    EXPECT_EQ(source->storageHistory(-2.5, {}), JSONValue::object({{"days", -2.5}}));

    // Without a provider of its own the data source answers as the no-storage provider.
    EXPECT_EQ(fixture.source()->directoryDetails("", -1, {}), noScan);
}

} // namespace
} // namespace orvane
