#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"
#include "Platform/ThermalEventSocket.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::FixtureTree;

constexpr auto pollInterval = 5ms;
// How long a test waits for a report before it fails; a bound against hanging, not a goal.
constexpr auto patience = 10s;

const std::string zone = "/sys/class/thermal/thermal_zone0";

// A zone with a passive trip at 80 °C and a critical one at 100 °C.
void makeZone(const FixtureTree& tree, const std::string& temperature) {
    tree.write(zone + "/temp", temperature + "\n")
        .write(zone + "/trip_point_0_type", "passive\n")
        .write(zone + "/trip_point_0_temp", "80000\n")
        .write(zone + "/trip_point_1_type", "critical\n")
        .write(zone + "/trip_point_1_temp", "100000\n");
}

// Replaces the zone's temperature whole, as the kernel's file never reads half-written.
void setTemperature(const FixtureTree& tree, const std::string& temperature) {
    const std::filesystem::path file = tree.root() + zone + "/temp";
    const auto written = file.string() + ".new";
    std::ofstream(written, std::ios::trunc) << temperature << "\n";
    std::filesystem::rename(written, file);
}

// The states a stream reported, in order.
class Reports {
public:
    ThermalStateChanges::Handler handler() {
        return [this](ThermalStateLevel state) {
            std::lock_guard lock(mutex_);
            states_.push_back(state);
            arrived_.notify_all();
        };
    }

    // Every state reported once `count` have arrived, or those that did within the patience.
    std::vector<ThermalStateLevel> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, patience, [&] { return states_.size() >= count; });
        return states_;
    }

    std::vector<ThermalStateLevel> now() {
        std::lock_guard lock(mutex_);
        return states_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ThermalStateLevel> states_;
};

TEST(ThermalStateChanges, APolledZoneReportsEachChangeOnce) {
    FixtureTree tree;
    makeZone(tree, "85000");
    Reports reports;
    const auto stream = ThermalStateReader::changes(reports.handler(), {tree.root(), pollInterval});
    EXPECT_FALSE(stream->followsKernelEvents());

    // The state at the start is the base: serious is not reported until it changes.
    setTemperature(tree, "101000");
    EXPECT_EQ(reports.waitFor(1), std::vector{ThermalStateLevel::critical});
    // A new temperature on the same side of every trip point is no change.
    setTemperature(tree, "105000");
    setTemperature(tree, "60000");
    EXPECT_EQ(reports.waitFor(2),
              (std::vector{ThermalStateLevel::critical, ThermalStateLevel::nominal}));
    setTemperature(tree, "90000");
    EXPECT_EQ(reports.waitFor(3),
              (std::vector{ThermalStateLevel::critical, ThermalStateLevel::nominal,
                           ThermalStateLevel::serious}));
}

TEST(ThermalStateChanges, ADroppedStreamReportsNothingMore) {
    FixtureTree tree;
    makeZone(tree, "20000");
    Reports reports;
    auto stream = ThermalStateReader::changes(reports.handler(), {tree.root(), pollInterval});
    setTemperature(tree, "85000");
    ASSERT_EQ(reports.waitFor(1), std::vector{ThermalStateLevel::serious});

    stream.reset();
    setTemperature(tree, "20000");
    std::this_thread::sleep_for(20 * pollInterval);
    EXPECT_EQ(reports.now(), std::vector{ThermalStateLevel::serious});
}

TEST(ThermalStateChanges, TheMachineItselfIsFollowedThroughKernelEventsWhereThereAreAny) {
    const bool kernelAnnounces = platform::ThermalEventSocket::open().has_value();
    Reports reports;
    auto stream = ThermalStateReader::changes(reports.handler());
    EXPECT_EQ(stream->followsKernelEvents(), kernelAnnounces);
    // Waiting on the kernel's socket or between polls, the stream stops when dropped.
    stream.reset();
}

} // namespace
} // namespace orvane
