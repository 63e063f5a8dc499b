#include "DataSourceFixture.hpp"
#include "OrvaneAssistantData/NoStorageProvider.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::member;

// The data source over the real engine sampling this machine, as the command-line tool
// builds it: in-memory stores and no storage scan.
TEST(AppDataSourceOnThisMachine, AnswersFromTheEnginesSamples) {
    const auto db = Database::open(":memory:");
    const auto store = std::make_shared<TimeSeriesStore>(db);
    const auto alerts = std::make_shared<AlertStore>(db);
    const auto engine =
        std::make_shared<MetricsEngine>(store, alerts, MetricsEngineConfiguration{});
    AppDataSource source(engine, store, alerts, std::make_unique<NoStorageProvider>());

    EXPECT_EQ(source.systemOverview({}),
              AppDataSource::missing("Kestrin has not completed its first sampling interval yet"));
    EXPECT_EQ(source.processMetrics(5, "cpu", {}), AppDataSource::missing("no process sample yet"));

    const Date start = Date::now();
    engine->sampleOnce(start);
    engine->sampleOnce(start.addingSeconds(2));
    const auto snapshot = engine->latest();

    const auto overview = source.systemOverview({});
    EXPECT_EQ(member(member(overview, "cpu"), "sample_interval_seconds"), JSONValue(2));
    EXPECT_EQ(member(member(overview, "cpu"), "logical_cores"),
              JSONValue(snapshot.cpu.logicalCores));
    EXPECT_GT(*member(member(overview, "memory"), "total_bytes").numberValue(), 0);
    EXPECT_EQ(overview["disk"] != nullptr, snapshot.disk.root().has_value());
    EXPECT_NE(overview["thermal"], nullptr);
    EXPECT_NE(overview["battery"], nullptr);
    EXPECT_TRUE(member(overview, "top_cpu").arrayValue() != nullptr);
    EXPECT_EQ(overview.serialized().find("null"), std::string::npos) << overview.serialized();

    const auto storage = source.storageOverview({});
    EXPECT_EQ(storage["total_bytes"] != nullptr, snapshot.disk.root().has_value());
    const auto processes = source.processMetrics(3, "memory", {});
    EXPECT_EQ(member(processes, "process_count"),
              JSONValue(static_cast<double>(snapshot.processes.size())));
}

} // namespace
} // namespace orvane
