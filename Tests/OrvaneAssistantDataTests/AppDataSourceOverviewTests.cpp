/*
 * Checks the JSON overview that AppDataSource builds from a SystemSnapshot, along with the helpers
 * that round values and describe missing ones. An overview test fills the snapshot or the alert
 * store of a DataSourceFixture, asks the fixture for a source, and picks sections out of
 * systemOverview() with member(). A sensor that gives no value is expected as an object with a
 * reason, while a missing root volume or hardware report leaves its whole section out. Changes to
 * the fixture are made before the overview that should show them is requested.
 */
#include "DataSourceFixture.hpp"
#include "OrvaneCore/Records/CapabilityID.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane {
namespace {

using testing::DataSourceFixture;
using testing::member;
using testing::names;

CapabilityReport report() {
    CapabilityReport report;
    report.hardware.model = "ThinkPad X1";
    report.hardware.chip = "Intel Core i7";
    report.hardware.logicalCores = 8;
    report.hardware.memoryBytes = 17'179'869'184;
    report.hardware.osVersion = "Debian 12";
    report.hardware.hasBattery = true;
    report.capabilities = {{CapabilityID::cpuUsage, SupportLevel::supported, Provenance::publicAPI,
                            "from /proc/stat"}};
    return report;
}

// Halves move away from zero on both sides, where rounding to even would turn 2.5 into 2. With
// digits, the chosen decimal place decides: 21.75 to one digit is 217.5 tenths, which becomes 218
// and so 21.8. EXPECT_EQ compares doubles exactly, so a merely close result fails.
TEST(AppDataSourceConventions, RoundsHalvesAwayFromZero) {
    const struct {
        double value;
        int digits;
        double expected;
    } cases[] = {
        {2.5, 0, 3},  {-2.5, 0, -3},     {21.75, 1, 21.8}, {-21.75, 1, -21.8},
        {0.04, 1, 0}, {1234.5, 0, 1235}, {0.125, 2, 0.13}, {7, 1, 7},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(AppDataSource::rounded(testCase.value, testCase.digits), testCase.expected)
            << testCase.value << " to " << testCase.digits;
    }
    // The argument is in thousandths of a watt and the result keeps two decimals: 12345 is 12.345
    // and becomes 12.35, and 5 is 0.005 and becomes 0.01.
    EXPECT_EQ(AppDataSource::watts(12'345), 12.35);
    EXPECT_EQ(AppDataSource::watts(5), 0.01);
}

// A reading becomes a number only when its status is ok and it holds a value. An ok reading
// without a value has no reason of its own and gets the general text, while unavailable and
// unsupported ones pass on the reason they carry.
TEST(AppDataSourceConventions, ReadingsWithoutAUsableNumberAreMissingObjects) {
    const struct {
        Reading reading;
        JSONValue expected;
    } cases[] = {
        {DataSourceFixture::ok(2.5), 3},
        {DataSourceFixture::okWithoutValue(), AppDataSource::missing("not available")},
        {DataSourceFixture::unavailable("sensor asleep"), AppDataSource::missing("sensor asleep")},
        {DataSourceFixture::unsupported("no sensor here"),
         AppDataSource::missing("no sensor here")},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(AppDataSource::reading(testCase.reading, 0), testCase.expected)
            << testCase.expected.serialized();
    }
    EXPECT_EQ(AppDataSource::missing("why").serialized(), R"({"available":false,"reason":"why"})");
}

// The whole answer is the missing object here, not an overview whose sections are each missing, so
// a caller has to check for "available" before it looks up a section.
TEST(AppDataSourceOverview, BeforeTheFirstSampleIsOnlyTheNotYetSampledObject) {
    DataSourceFixture fixture;
    fixture.snapshot = SystemSnapshot::empty();
    const auto overview = fixture.source()->systemOverview({});
    EXPECT_EQ(overview.serialized(), R"({"available":false,"reason":"Kestrin has not completed )"
                                     R"(its first sampling interval yet"})");
}

// Iterating the object gives the keys in alphabetical order, so a new section has to be added to
// the expected list at its sorted place.
TEST(AppDataSourceOverview, WithoutACapabilityReportHasEverySectionButTheHardware) {
    DataSourceFixture fixture;
    // The disk section is left out when there is no root volume, so the complete key list needs
    // one.
    fixture.snapshot.disk.volumes = {DataSourceFixture::rootVolume(1000, 400)};
    auto source = fixture.source();
    const auto overview = source->systemOverview({});
    std::vector<std::string> keys;
    for (const auto& [key, value] : *overview.objectValue()) {
        keys.push_back(key);
        EXPECT_FALSE(value.isNull()) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"alerts", "battery", "cpu", "cpu_percent_note",
                                              "disk", "memory", "network", "swap", "thermal",
                                              "top_cpu", "top_energy", "uptime_seconds"}));

    // Asking the same source again shows that update() adds the hardware section. The report's
    // core count and battery flag do not appear in it.
    source->update(report(), ChargeControlState{}, false);
    EXPECT_EQ(member(source->systemOverview({}), "hardware"),
              JSONValue::parse(R"({"model": "ThinkPad X1", "chip": "Intel Core i7",
                                   "memory_bytes": 17179869184, "os_version": "Debian 12"})"));
}

// Byte counts are copied as they are. CPU share, sample interval and system power keep one
// decimal, while rates, temperatures and uptime become whole numbers: 2.04 seconds is written as
// 2, and 3600.5 seconds as 3601.
TEST(AppDataSourceOverview, WritesTheSnapshotsFiguresRounded) {
    DataSourceFixture fixture;
    auto& snapshot = fixture.snapshot;
    snapshot.cpu.totalPercent = 21.75;
    snapshot.cpu.intervalSeconds = 2.04;
    snapshot.memory.usedBytes = 6;
    snapshot.memory.totalBytes = 16;
    snapshot.memory.compressedBytes = 1;
    snapshot.memory.cachedBytes = 3;
    snapshot.memory.pressure = MemoryPressureLevel::warning;
    // The largest unsigned 64-bit value must come out digit for digit. A double would round it to
    // 18446744073709551616, so byte counts cannot pass through one. That it exceeds the swap total
    // changes nothing.
    snapshot.memory.swapUsedBytes = 18'446'744'073'709'551'615u;
    snapshot.memory.swapTotalBytes = 2;
    snapshot.memory.swapInBytesPerSec = 2.5;
    snapshot.memory.swapOutBytesPerSec = 0.4;
    snapshot.network.rxBytesPerSec = 1000.5;
    snapshot.network.txBytesPerSec = 99.49;
    snapshot.uptimeSeconds = 3600.5;
    snapshot.thermal.state = ThermalStateLevel::serious;
    snapshot.thermal.cpuTemperature = DataSourceFixture::ok(61.5);
    snapshot.thermal.cpuPeakTemperature = DataSourceFixture::ok(77.4);
    snapshot.thermal.gpuTemperature = DataSourceFixture::unsupported("no GPU sensor");
    snapshot.thermal.systemPowerWatts = DataSourceFixture::ok(12.25);

    const auto overview = fixture.source()->systemOverview({});
    EXPECT_EQ(member(overview, "cpu"),
              JSONValue::parse(R"({"usage_percent": 21.8, "logical_cores": 8,
                                   "provenance": "publicAPI", "sample_interval_seconds": 2})"));
    EXPECT_EQ(member(overview, "memory"),
              JSONValue::parse(R"({"used_bytes": 6, "total_bytes": 16, "compressed_bytes": 1,
                                   "cached_bytes": 3, "pressure": "warning"})"));
    EXPECT_EQ(member(overview, "swap"),
              JSONValue::parse(R"({"used_bytes": 18446744073709551615, "total_bytes": 2,
                                   "swapin_bytes_per_sec": 3, "swapout_bytes_per_sec": 0})"));
    EXPECT_EQ(member(overview, "network"),
              JSONValue::parse(R"({"download_bytes_per_sec": 1001, "upload_bytes_per_sec": 99})"));
    EXPECT_EQ(member(overview, "uptime_seconds"), JSONValue(3601));
    const auto& thermal = member(overview, "thermal");
    EXPECT_EQ(member(thermal, "state"), JSONValue("serious"));
    EXPECT_EQ(member(thermal, "cpu_temperature_c"), JSONValue(62));
    EXPECT_EQ(member(thermal, "cpu_peak_sensor_c"), JSONValue(77));
    EXPECT_EQ(member(thermal, "gpu_temperature_c"), AppDataSource::missing("no GPU sensor"));
    EXPECT_EQ(member(thermal, "system_power_watts"), JSONValue(12.3));
    EXPECT_EQ(member(thermal, "cpu_temperature_note"),
              JSONValue("average of the CPU sensors, smoothed over about 10 s"));
    EXPECT_EQ(member(overview, "battery"),
              JSONValue::parse(R"({"present": false, "reason": "This computer has no battery"})"));
}

// Used space is total minus available, held at zero: 1000 and 400 give 600, while 1000 and 1500
// would give -500 and are written as 0. The available figure is not cut to the total.
TEST(AppDataSourceOverview, DiskUsedSizeNeverGoesBelowZeroAndNeedsARootVolume) {
    const struct {
        std::vector<VolumeInfo> volumes;
        std::optional<JSONValue> expected;
    } cases[] = {
        {{DataSourceFixture::rootVolume(1000, 400)},
         JSONValue::parse(R"({"total_bytes": 1000, "available_bytes": 400, "used_bytes": 600})")},
        {{DataSourceFixture::rootVolume(1000, 1500)},
         JSONValue::parse(R"({"total_bytes": 1000, "available_bytes": 1500, "used_bytes": 0})")},
        {{}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        DataSourceFixture fixture;
        fixture.snapshot.disk.volumes = testCase.volumes;
        const auto overview = fixture.source()->systemOverview({});
        if (testCase.expected) {
            EXPECT_EQ(member(overview, "disk"), *testCase.expected);
        } else {
            // The key itself is absent, so the lookup yields a null pointer. A missing object
            // under the key would fail here.
            EXPECT_EQ(overview["disk"], nullptr);
        }
    }
}

// The first entry of the list supplies the speed, so 2400.5 becomes 2401 and the fan at 5000 plays
// no part. With an empty list the fan status decides: unsupported and unavailable pass on their
// reason, while ok and stale give the general text.
TEST(AppDataSourceOverview, FanSpeedIsTheFirstFansOrSaysWhyThereIsNone) {
    const auto fan = [](std::int64_t index, double rpm) {
        FanReading reading;
        reading.index = index;
        reading.rpm = rpm;
        return reading;
    };
    const struct {
        std::vector<FanReading> fans;
        MetricStatus status;
        JSONValue expected;
    } cases[] = {
        {{fan(0, 2400.5), fan(1, 5000)}, MetricStatus::ok(), 2401},
        {{}, MetricStatus::ok(), AppDataSource::missing("no fan data")},
        {{}, MetricStatus::stale(), AppDataSource::missing("no fan data")},
        {{},
         MetricStatus::unsupported("this machine has no fans"),
         AppDataSource::missing("this machine has no fans")},
        {{},
         MetricStatus::unavailable("fan controller busy"),
         AppDataSource::missing("fan controller busy")},
    };
    for (const auto& testCase : cases) {
        DataSourceFixture fixture;
        fixture.snapshot.thermal.fans = testCase.fans;
        fixture.snapshot.thermal.fanStatus = testCase.status;
        const auto overview = fixture.source()->systemOverview({});
        EXPECT_EQ(member(member(overview, "thermal"), "fan_rpm"), testCase.expected)
            << testCase.expected.serialized();
    }
}

TEST(AppDataSourceOverview, PeakSensorAbsentSaysThereIsNoSingleSensorPeak) {
    DataSourceFixture fixture;
    // The peak is optional, so there can be no reading at all and thus no status to take a reason
    // from. The overview then supplies a fixed text.
    fixture.snapshot.thermal.cpuPeakTemperature.reset();
    const auto overview = fixture.source()->systemOverview({});
    EXPECT_EQ(member(member(overview, "thermal"), "cpu_peak_sensor_c"),
              AppDataSource::missing("no single-sensor peak"));
}

// An ok figure from the system wins, so 88.4 becomes 88. When it is unavailable or unsupported,
// the 90 from the rest of the fixture's battery data takes its place. A figure that is ok but
// empty does not fall back and is reported as missing.
TEST(AppDataSourceOverview, BatteryHealthPrefersTheSystemsFigureUnlessItCannotBeHad) {
    const struct {
        Reading reported;
        JSONValue expected;
    } cases[] = {
        {DataSourceFixture::ok(88.4), 88},
        {DataSourceFixture::unavailable("no system report"), 90},
        {DataSourceFixture::unsupported("not on this machine"), 90},
        {DataSourceFixture::okWithoutValue(), AppDataSource::missing("not available")},
    };
    for (const auto& testCase : cases) {
        DataSourceFixture fixture;
        // This replaces the whole battery record, so the fields that the case changes have to be
        // set after it.
        fixture.snapshot.battery = DataSourceFixture::battery();
        fixture.snapshot.battery.systemReportedMaxCapacityPercent = testCase.reported;
        fixture.snapshot.battery.state = ChargingState::charging;
        fixture.snapshot.battery.externalPowerConnected = true;
        const auto battery = member(fixture.source()->systemOverview({}), "battery");
        EXPECT_EQ(member(battery, "health_percent"), testCase.expected)
            << testCase.expected.serialized();
        EXPECT_EQ(member(battery, "percent"), JSONValue(81));
        EXPECT_EQ(member(battery, "charging"), JSONValue(true));
        EXPECT_EQ(member(battery, "power_source"), JSONValue("adapter"));
        EXPECT_EQ(member(battery, "cycle_count"), JSONValue(312));
    }
}

// Four apps tie at 5 percent for the three places left after Firefox and Slack. Files loses
// because it comes last of them in the snapshot. An unstable sort could pick a different three.
TEST(AppDataSourceOverview, RanksFiveAppsByCPUAndKeepsTheSnapshotOrderOfEqualOnes) {
    DataSourceFixture fixture;
    fixture.snapshot.apps = {
        DataSourceFixture::app("Mail", 5),      DataSourceFixture::app("Firefox", 40.04),
        DataSourceFixture::app("Terminal", 5),  DataSourceFixture::app("Music", 5),
        DataSourceFixture::app("Slack", 12.25), DataSourceFixture::app("Files", 5),
        DataSourceFixture::app("Editor", 1),
    };
    // Shares count as measured only while the snapshot has process data; clearing the processes
    // below turns them into "not measured yet".
    fixture.measureApps();
    const auto overview = fixture.source()->systemOverview({});
    const auto& topCPU = member(overview, "top_cpu");
    EXPECT_EQ(names(topCPU),
              (std::vector<std::string>{"Firefox", "Slack", "Mail", "Terminal", "Music"}));
    EXPECT_EQ(member((*topCPU.arrayValue())[1], "cpu_percent"), JSONValue(12.3));
    EXPECT_EQ(member(overview, "top_energy"),
              AppDataSource::missing("per-process energy is not reported on this computer"));

    // After one process sample nothing has a share yet: not 0, but not measured.
    fixture.snapshot.processes.clear();
    const auto first = member(fixture.source()->systemOverview({}), "top_cpu");
    EXPECT_EQ(member((*first.arrayValue())[0], "cpu_percent"),
              AppDataSource::missing("not measured yet"));

    fixture.snapshot.apps.clear();
    EXPECT_EQ(member(fixture.source()->systemOverview({}), "top_cpu"), JSONValue::array({}));
}

TEST(AppDataSourceOverview, EnergyRankingListsOnlyAppsThatDrawPower) {
    DataSourceFixture fixture;
    fixture.snapshot.apps = {
        DataSourceFixture::app("A", 1, 0),   DataSourceFixture::app("B", 1, 1234),
        DataSourceFixture::app("C", 1),      DataSourceFixture::app("D", 1, 99'995),
        DataSourceFixture::app("E", 1, 5),   DataSourceFixture::app("F", 1, 1234),
        DataSourceFixture::app("G", 1, 300), DataSourceFixture::app("H", 1, 200),
        DataSourceFixture::app("I", 1, -40),
    };
    const auto topEnergy = member(fixture.source()->systemOverview({}), "top_energy");
    EXPECT_EQ(names(topEnergy), (std::vector<std::string>{"D", "B", "F", "G", "H"}));
    // 99995 is 99.995 W, which rounds to 100 at two decimals.
    EXPECT_EQ(member((*topEnergy.arrayValue())[0], "power_watts"), JSONValue(100));
    EXPECT_EQ(member((*topEnergy.arrayValue())[1], "power_watts"), JSONValue(1.23));
}

SystemAlert alert(const std::string& id, Date createdAt, AlertSeverity severity) {
    SystemAlert alert;
    alert.id = id;
    alert.kind = "test-" + id;
    alert.severity = severity;
    alert.title = "Title " + id;
    alert.message = "Message " + id;
    alert.createdAt = createdAt;
    return alert;
}

// The far end of the window is excluded: d, exactly 86400 seconds old, is already out. With b
// dismissed, only a and c remain, and their entries carry neither the id nor the time.
TEST(AppDataSourceOverview, AlertsAreTheNewestFiveUndismissedOfTheLastDay) {
    DataSourceFixture fixture;
    const Date now = fixture.now;
    // Newest first: a, b (dismissed), c, then d exactly a day old and e older still.
    const std::vector<SystemAlert> stored = {
        alert("a", now.addingSeconds(-10), AlertSeverity::critical),
        alert("b", now.addingSeconds(-20), AlertSeverity::info),
        alert("c", now.addingSeconds(-30), AlertSeverity::warning),
        alert("d", now.addingSeconds(-86'400), AlertSeverity::info),
        alert("e", now.addingSeconds(-90'000), AlertSeverity::info),
    };
    for (const auto& each : stored) {
        fixture.alerts->raise(each, 0);
    }
    fixture.alerts->dismiss("b");
    EXPECT_EQ(member(fixture.source()->systemOverview({}), "alerts"), JSONValue::parse(R"([
        {"severity": "critical", "title": "Title a", "message": "Message a"},
        {"severity": "warning", "title": "Title c", "message": "Message c"}])"));

    // Six more alerts join a and c, so eight qualify and the limit has to cut the list to five.
    for (int index = 0; index < 6; ++index) {
        fixture.alerts->raise(
            alert("new" + std::to_string(index), now.addingSeconds(-index), AlertSeverity::info),
            0);
    }
    const auto alerts = member(fixture.source()->systemOverview({}), "alerts");
    EXPECT_EQ(alerts.arrayValue()->size(), 5u);
}

TEST(AppDataSourceOverview, AFailingAlertStoreGivesAnEmptyList) {
    DataSourceFixture fixture;
    // One alert is stored first, so the empty list below comes from the failed query and not from
    // an empty table.
    fixture.alerts->raise(alert("a", fixture.now, AlertSeverity::info), 0);
    fixture.db->execute("DROP TABLE alerts");
    const auto overview = fixture.source()->systemOverview({});
    EXPECT_EQ(member(overview, "alerts"), JSONValue::array({}));
    EXPECT_NE(overview["cpu"], nullptr);
}

} // namespace
} // namespace orvane
