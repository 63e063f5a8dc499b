#include "DataSourceFixture.hpp"
#include "OrvaneCore/Records/CapabilityID.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using testing::DataSourceFixture;
using testing::member;
using testing::names;

// A snapshot with `count` processes named "p0", "p1", ... whose CPU share falls with the
// index.
void sampleProcesses(DataSourceFixture& fixture, int count) {
    fixture.snapshot.processesSampledAt = fixture.now;
    fixture.snapshot.processes.clear();
    for (int index = 0; index < count; ++index) {
        auto process =
            DataSourceFixture::process("p" + std::to_string(index), 100 + index, 100.0 - index);
        process.intervalSeconds = 4.96;
        fixture.snapshot.processes.push_back(process);
    }
}

TEST(AppDataSourceProcesses, BeforeTheFirstProcessPassSaysSo) {
    DataSourceFixture fixture;
    EXPECT_EQ(fixture.source()->processMetrics(10, "cpu", {}),
              AppDataSource::missing("no process sample yet"));
}

TEST(AppDataSourceProcesses, ListsBetweenOneAndTwentyFiveButCountsThemAll) {
    const struct {
        std::int64_t limit;
        int processes;
        std::size_t listed;
    } cases[] = {
        {0, 30, 1}, {-3, 30, 1}, {100, 30, 25}, {25, 30, 25}, {10, 3, 3}, {10, 0, 0},
    };
    for (const auto& testCase : cases) {
        DataSourceFixture fixture;
        sampleProcesses(fixture, testCase.processes);
        const auto answer = fixture.source()->processMetrics(testCase.limit, "cpu", {});
        EXPECT_EQ(member(answer, "processes").arrayValue()->size(), testCase.listed)
            << testCase.limit << " of " << testCase.processes;
        EXPECT_EQ(member(answer, "process_count"), JSONValue(testCase.processes));
        EXPECT_EQ(member(answer, "sample_interval_seconds"),
                  JSONValue(testCase.processes == 0 ? 0 : 5));
    }
}

TEST(AppDataSourceProcesses, SortKeyIsChosenByExactNameAndAbsentFiguresSortAsTheyShould) {
    DataSourceFixture fixture;
    fixture.snapshot.processesSampledAt = fixture.now;
    auto idle = DataSourceFixture::process("idle", 1, 0);
    idle.memoryBytes = 0;
    auto unmeasured = DataSourceFixture::process("unmeasured", 2, std::nullopt);
    auto busy = DataSourceFixture::process("busy", 3, 50);
    busy.memoryBytes = 1'000;
    busy.powerMilliwatts = 0;
    auto hungry = DataSourceFixture::process("hungry", 4, 10);
    hungry.memoryBytes = 9'000;
    hungry.powerMilliwatts = 1'500;
    // The unmeasured process comes first: by CPU it sorts below 0 %, by memory it ties with 0
    // bytes.
    fixture.snapshot.processes = {unmeasured, idle, busy, hungry};

    const struct {
        std::string sortBy;
        std::vector<std::string> order;
    } cases[] = {
        {"cpu", {"busy", "hungry", "idle", "unmeasured"}},
        {"", {"busy", "hungry", "idle", "unmeasured"}},
        {"Memory", {"busy", "hungry", "idle", "unmeasured"}},
        {"memory", {"hungry", "busy", "unmeasured", "idle"}},
        {"energy", {"hungry", "busy", "unmeasured", "idle"}},
    };
    auto source = fixture.source();
    for (const auto& testCase : cases) {
        const auto answer = source->processMetrics(25, testCase.sortBy, {});
        EXPECT_EQ(names(member(answer, "processes")), testCase.order) << testCase.sortBy;
        EXPECT_EQ(member(answer, "sorted_by"), JSONValue(testCase.sortBy));
    }
}

TEST(AppDataSourceProcesses, WritesEachProcessWithItsOptionalKeys) {
    DataSourceFixture fixture;
    fixture.snapshot.processesSampledAt = fixture.now;
    auto helper = DataSourceFixture::process("helper", 812, 12.25);
    helper.appName = "Firefox";
    helper.identity.startTime =
        static_cast<std::uint64_t>(fixture.now.secondsSince1970 - 90.5) * 1'000'000 + 250'000;
    helper.isOwnedByCurrentUser = true;
    helper.memoryBytes = 4096;
    helper.powerMilliwatts = 1234.5;
    helper.cpuTimeSeconds = 61.5;
    auto daemon = DataSourceFixture::process("daemon", 1, std::nullopt);
    daemon.identity.startTime =
        static_cast<std::uint64_t>(fixture.now.secondsSince1970 - 10) * 1'000'000;
    fixture.snapshot.processes = {helper, daemon};

    const auto answer = fixture.source()->processMetrics(5, "cpu", {});
    EXPECT_EQ(member(answer, "processes"), JSONValue::parse(R"([
        {"name": "helper", "pid": 812, "user": "me", "app": "Firefox", "cpu_percent": 12.3,
         "memory_bytes": 4096, "power_watts": 1.23, "cpu_time_seconds": 62,
         "runtime_seconds": 91},
        {"name": "daemon", "pid": 1, "user": "other",
         "cpu_percent": {"available": false, "reason": "not measurable"},
         "power_watts": {"available": false, "reason": "not reported for this process"},
         "runtime_seconds": 10}])"));
    EXPECT_EQ(member(answer, "cpu_percent_note"), JSONValue("100 = one logical core fully used"));
}

TEST(AppDataSourceBattery, WithoutABatteryAnswersTheNoBatteryObject) {
    DataSourceFixture fixture;
    fixture.snapshot = SystemSnapshot::empty();
    EXPECT_EQ(fixture.source()->batteryHealth({}),
              JSONValue::parse(R"({"present": false, "reason": "This computer has no battery"})"));
}

TEST(AppDataSourceBattery, WritesEveryReadingAndTheUncertaintyOfTheTimeRemaining) {
    DataSourceFixture fixture;
    fixture.snapshot.battery = DataSourceFixture::battery();
    fixture.snapshot.battery.systemReportedMaxCapacityPercent =
        DataSourceFixture::unavailable("not reported");
    fixture.snapshot.battery.notChargingReason = "Battery is held at its limit";
    fixture.snapshot.apps = {DataSourceFixture::app("Firefox", 3, 2500)};
    auto answer = fixture.source()->batteryHealth({});
    EXPECT_EQ(answer, JSONValue::parse(R"({
        "present": true, "percent": 81, "charging": false, "state": "discharging",
        "power_source": "battery", "cycle_count": 312, "design_capacity_mah": 5000,
        "full_charge_capacity_mah": 4500, "health_percent": 90,
        "system_reported_max_capacity_percent": {"available": false, "reason": "not reported"},
        "temperature_c": 31.3, "power_watts": -7.3, "time_remaining_minutes": 100,
        "time_remaining_uncertainty_minutes": 30,
        "not_charging_reason": "Battery is held at its limit",
        "charge_limit": {"available": false, "reason": "not checked yet"},
        "top_energy": [{"name": "Firefox", "power_watts": 2.5}],
        "energy_note": "per-app power is the kernel's CPU-energy estimate; display, GPU and radios are not attributed"})"));

    // A time remaining is uncertain whatever its status; without one there is no uncertainty.
    fixture.snapshot.battery.timeRemainingMinutes = DataSourceFixture::ok(100);
    fixture.snapshot.battery.timeRemainingMinutes.status = MetricStatus::unavailable("settling");
    answer = fixture.source()->batteryHealth({});
    EXPECT_EQ(member(answer, "time_remaining_minutes"), AppDataSource::missing("settling"));
    EXPECT_EQ(member(answer, "time_remaining_uncertainty_minutes"), JSONValue(30));
    fixture.snapshot.battery.timeRemainingMinutes = DataSourceFixture::okWithoutValue();
    answer = fixture.source()->batteryHealth({});
    EXPECT_EQ(answer["time_remaining_uncertainty_minutes"], nullptr);
    EXPECT_EQ(answer["not_charging_reason"] != nullptr, true);
}

TEST(AppDataSourceBattery, ChargeLimitObjectFollowsTheChargeControlState) {
    const auto running = [](std::int64_t limit, std::optional<std::string> mechanism) {
        ChargeDaemonStatus status;
        status.limit = limit;
        status.mechanism = std::move(mechanism);
        return ChargeControlState{ChargeControlState::Running{status, {}}};
    };
    const std::string notSetUp =
        R"json({"available": true, "active": false, "note": "supported on this computer but Kestrin's )json"
        R"json(charge service is not set up; no limit is enforced"})json";
    const struct {
        ChargeControlState state;
        std::string expected;
    } cases[] = {
        {ChargeControlState{ChargeControlState::Unsupported{"No battery"}},
         R"json({"available": false, "reason": "No battery"})json"},
        {ChargeControlState{ChargeControlState::Conflict{"AlDente", true}},
         R"json({"available": true, "mechanism": "external tool: AlDente",
             "note": "Kestrin's own limiter is off while it is installed"})json"},
        {ChargeControlState{ChargeControlState::NotInstalled{}}, notSetUp},
        {ChargeControlState{ChargeControlState::NeedsUpdate{}}, notSetUp},
        {ChargeControlState{ChargeControlState::InstalledNotRunning{}}, notSetUp},
        {running(0, "native"),
         R"json({"available": true, "active": false, "note": "charge service running, no limit set"})json"},
        {running(80, "native"),
         R"json({"available": true, "active": true, "limit_percent": 80,
             "mechanism": "Kestrin charge service (sets the system's own charge limit)"})json"},
        {running(85, "smc"),
         R"json({"available": true, "active": true, "limit_percent": 85,
             "mechanism": "Kestrin charge service (kernel charging inhibit)"})json"},
        {running(90, std::nullopt),
         R"json({"available": true, "active": true, "limit_percent": 90,
             "mechanism": "Kestrin charge service (kernel charging inhibit)"})json"},
    };
    DataSourceFixture fixture;
    fixture.snapshot.battery = DataSourceFixture::battery();
    auto source = fixture.source();
    for (const auto& testCase : cases) {
        source->update(std::nullopt, testCase.state, false);
        EXPECT_EQ(member(source->batteryHealth({}), "charge_limit"),
                  JSONValue::parse(testCase.expected))
            << testCase.expected;
    }
}

InterfaceRate interface(const std::string& name, bool isUp, double rx = 0, double tx = 0) {
    InterfaceRate rate;
    rate.name = name;
    rate.isUp = isUp;
    rate.rxBytesPerSec = rx;
    rate.txBytesPerSec = tx;
    rate.countedInTotal = isUp;
    return rate;
}

TEST(AppDataSourceNetwork, BeforeTheFirstSampleIsTheNotYetSampledObject) {
    DataSourceFixture fixture;
    fixture.snapshot = SystemSnapshot::empty();
    EXPECT_EQ(fixture.source()->networkMetrics({}),
              AppDataSource::missing("Kestrin has not completed its first sampling interval yet"));
}

TEST(AppDataSourceNetwork, ListsEightInterfacesThatAreUpAndNoProcessesWhenSamplingIsOff) {
    DataSourceFixture fixture;
    fixture.snapshot.network.rxBytesPerSec = 2048.5;
    fixture.snapshot.network.txBytesPerSec = 10.2;
    fixture.snapshot.network.interfaces.push_back(interface("down0", false));
    for (int index = 0; index < 10; ++index) {
        fixture.snapshot.network.interfaces.push_back(
            interface("eth" + std::to_string(index), true, 1.5, 0.5));
    }
    const auto answer = fixture.source()->networkMetrics({});
    EXPECT_EQ(
        names(member(answer, "interfaces")),
        (std::vector<std::string>{"eth0", "eth1", "eth2", "eth3", "eth4", "eth5", "eth6", "eth7"}));
    EXPECT_EQ((*member(answer, "interfaces").arrayValue())[0],
              JSONValue::parse(R"({"name": "eth0", "download_bytes_per_sec": 2,
                                   "upload_bytes_per_sec": 1, "counted_in_total": true})"));
    EXPECT_EQ(member(answer, "download_bytes_per_sec"), JSONValue(2049));
    EXPECT_EQ(member(answer, "upload_bytes_per_sec"), JSONValue(10));
    EXPECT_EQ(member(answer, "per_process_available"), JSONValue(false));
    EXPECT_EQ(member(answer, "per_process_note"),
              JSONValue("per-process sampling is turned off; only system-wide interface counters "
                        "are measured, they are not attributed to apps"));
    EXPECT_EQ(answer["processes"], nullptr);
}

TEST(AppDataSourceNetwork, WithPerProcessSamplingListsTheBusiestEight) {
    DataSourceFixture fixture;
    for (int index = 0; index < 10; ++index) {
        auto process = DataSourceFixture::process("n" + std::to_string(index), index, 0);
        process.networkRxBytesPerSec = index * 10.0;
        fixture.snapshot.processes.push_back(process);
    }
    fixture.snapshot.processes[2].networkRxBytesPerSec.reset();
    fixture.snapshot.processes[2].networkTxBytesPerSec = 95.5;
    fixture.snapshot.processes[0].networkRxBytesPerSec.reset();
    auto source = fixture.source();
    source->update(std::nullopt, ChargeControlState{}, true);
    const auto answer = source->networkMetrics({});
    EXPECT_EQ(names(member(answer, "processes")),
              (std::vector<std::string>{"n2", "n9", "n8", "n7", "n6", "n5", "n4", "n3"}));
    EXPECT_EQ((*member(answer, "processes").arrayValue())[0],
              JSONValue::parse(R"({"name": "n2", "download_bytes_per_sec": 0,
                                   "upload_bytes_per_sec": 96})"));
    EXPECT_EQ(member(answer, "per_process_note"),
              JSONValue("from the kernel's TCP counters per socket (nettop where installed), "
                        "sampled about every 30 s; UDP is not counted"));

    // Nothing moving: an empty list, not a missing key.
    for (auto& process : fixture.snapshot.processes) {
        process.networkRxBytesPerSec.reset();
        process.networkTxBytesPerSec = 0;
    }
    EXPECT_EQ(member(source->networkMetrics({}), "processes"), JSONValue::array({}));
}

TEST(AppDataSourceCapabilities, AnswersTheReportOnceProbedWithoutReadingTheSnapshot) {
    DataSourceFixture fixture;
    auto source = fixture.source();
    EXPECT_EQ(source->capabilities({}),
              AppDataSource::missing("capabilities have not been probed yet"));

    CapabilityReport report;
    report.hardware = {"ThinkPad X1",  "Intel Core i7", false,      8,   4, 4,
                       17'179'869'184, "Debian 12",     "bookworm", true};
    report.capabilities = {
        {CapabilityID::cpuUsage, SupportLevel::supported, Provenance::publicAPI, "from /proc"},
        {CapabilityID::chargeLimitNative, SupportLevel::needsPermission, std::nullopt, "root"},
    };
    source->update(report, ChargeControlState{}, false);
    EXPECT_EQ(source->capabilities({}), JSONValue::parse(R"({
        "hardware": {"model": "ThinkPad X1", "chip": "Intel Core i7", "apple_silicon": false,
                     "logical_cores": 8, "memory_bytes": 17179869184, "os_version": "Debian 12",
                     "has_battery": true},
        "capabilities": [
            {"id": "cpuUsage", "level": "supported", "detail": "from /proc"},
            {"id": "chargeLimitNative", "level": "needsPermission", "detail": "root"}]})"));
    EXPECT_EQ(fixture.snapshotReads, 0);
}

// Answers taken while the facts are replaced see either the old facts or the new ones whole.
TEST(AppDataSourceFacts, AnswersAndUpdatesMayRunAtTheSameTime) {
    DataSourceFixture fixture;
    fixture.snapshot.battery = DataSourceFixture::battery();
    auto source = fixture.source();
    CapabilityReport report;
    report.hardware.model = "ThinkPad X1";
    const auto notChecked = AppDataSource::missing("not checked yet");
    const auto probed = AppDataSource::missing("No battery");
    const auto unprobed = AppDataSource::missing("capabilities have not been probed yet");
    std::atomic<bool> torn = false;
    {
        std::vector<std::jthread> askers;
        for (int asker = 0; asker < 4; ++asker) {
            askers.emplace_back([&] {
                for (int round = 0; round < 200; ++round) {
                    const auto limit = member(source->batteryHealth({}), "charge_limit");
                    const auto capabilities = source->capabilities({});
                    if (limit != notChecked && limit != probed) {
                        torn = true;
                    }
                    if (capabilities != unprobed && capabilities["hardware"] == nullptr) {
                        torn = true;
                    }
                }
            });
        }
        for (int round = 0; round < 200; ++round) {
            source->update(report,
                           ChargeControlState{ChargeControlState::Unsupported{"No battery"}},
                           round % 2 == 0);
        }
    }
    EXPECT_FALSE(torn);
    EXPECT_EQ(member(source->batteryHealth({}), "charge_limit"), probed);
}

} // namespace
} // namespace orvane
