/*
 * Feeds made-up snapshots to the model's live area and checks that a follower of its signal finds
 * the new reading already stored in both the snapshot field and the chart series. The first
 * reading, with an interval of 0, is stored without a signal or a series value.
 */
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "Support/AppModelFixture.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

namespace orvane {
namespace {

SystemSnapshot sampled(double intervalSeconds, double cpuPercent) {
    SystemSnapshot snapshot = SystemSnapshot::empty();
    snapshot.cpu.intervalSeconds = intervalSeconds;
    snapshot.cpu.totalPercent = cpuPercent;
    snapshot.memory.totalBytes = 1000;
    snapshot.memory.usedBytes = 250;
    return snapshot;
}

// What a follower of each snapshot saw of the area when it was called.
struct Seen {
    double cpuPercent;
    std::size_t cpuValues;
    std::vector<double> memValues;
};

TEST(LiveArea, FollowersOfASnapshotFindItInTheFieldAndTheSeries) {
    testing::AppModelFixture fixture;
    auto& live = fixture.model().live();
    std::vector<Seen> seen;
    QObject::connect(&live, &LiveModel::snapshotArrived, &live,
                     [&](const SystemSnapshot& snapshot) {
                         // The slot runs inside ingest, so this holds only if the field and the
                         // series are both updated before the signal goes out.
                         EXPECT_EQ(snapshot, live.snapshot());
                         seen.push_back({live.snapshot().cpu.totalPercent,
                                         live.cpuLive().values().size(), live.memLive().values()});
                     });

    live.ingest(sampled(0, 0));
    EXPECT_TRUE(seen.empty()) << "the engine's first pass has no rates to follow";
    EXPECT_EQ(live.snapshot(), sampled(0, 0));
    EXPECT_TRUE(live.cpuLive().values().empty());

    live.ingest(sampled(2, 40));
    live.ingest(sampled(2, 60));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].cpuPercent, 40);
    EXPECT_EQ(seen[0].cpuValues, 1u);
    EXPECT_EQ(seen[1].cpuPercent, 60);
    EXPECT_EQ(seen[1].cpuValues, 2u);
    // Memory enters its series as a percentage: 250 of 1000 bytes gives 25 for each reading.
    EXPECT_EQ(seen[1].memValues, (std::vector<double>{25, 25}));
    EXPECT_EQ(live.cpuLive().values(), (std::vector<double>{40, 60}));
}

} // namespace
} // namespace orvane
