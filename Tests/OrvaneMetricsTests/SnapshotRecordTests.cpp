/*
 * Pins the rules the snapshot records carry themselves: derived percentages, the choice of the
 * root volume, placeholder values, conversions from numbers and texts, ids, equality and the JSON
 * form. Nothing is sampled; the records are made by hand or taken from empty() and noBattery().
 * The JSON tests go through JSONValue::from and decode, and expect either an equal record or a
 * JSONDecodingError. Many records are filled by position, so moving or inserting a member changes
 * what the values here mean.
 */
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr std::uint64_t GiB = 1ULL << 30;

TEST(SnapshotRecords, DerivedValuesNeverDivideByZeroOrWrap) {
    MemorySnapshot memory;
    // A new record has a total of 0, and the result is then 0 instead of a division by it.
    EXPECT_EQ(memory.usedPercent(), 0);
    memory.totalBytes = 16 * GiB;
    memory.usedBytes = 8 * GiB;
    EXPECT_EQ(memory.usedPercent(), 50);

    VolumeInfo volume;
    EXPECT_EQ(volume.freePercent(), 0);
    volume.totalBytes = 100;
    // More available than there is in total: 100 - 150 would wrap to a huge unsigned number, so
    // the used size stops at 0.
    volume.availableBytes = 150;
    EXPECT_EQ(volume.usedBytes(), 0u);
    volume.availableBytes = 25;
    EXPECT_EQ(volume.usedBytes(), 75u);
    EXPECT_EQ(volume.freePercent(), 25);
}

TEST(SnapshotRecords, RootIsTheFirstVolumeMarkedAsRoot) {
    // `auto` makes a copy, so filling the volumes below leaves the value that empty() gives
    // elsewhere untouched.
    auto disk = DiskSnapshot::empty();
    EXPECT_FALSE(disk.root());
    disk.volumes = {VolumeInfo{"/data", "data", "", 1, 0, 0, 0, false, false, false}};
    EXPECT_FALSE(disk.root());
    // The last flag is the root mark. Two volumes carry it from here on, and the earlier in the
    // list wins.
    disk.volumes.push_back(VolumeInfo{"/", "first", "", 1, 0, 0, 0, false, false, true});
    disk.volumes.push_back(VolumeInfo{"/", "second", "", 1, 0, 0, 0, false, false, true});
    EXPECT_EQ(disk.root()->name, "first");
}

TEST(SnapshotRecords, EmptyValuesHoldNotSampledYetReadingsOfOneTime) {
    const auto& disk = DiskSnapshot::empty();
    EXPECT_FALSE(disk.readBytesPerSec.value);
    EXPECT_EQ(disk.readBytesPerSec.unit, "B/s");
    EXPECT_EQ(disk.readBytesPerSec.status, MetricStatus::unavailable("Not sampled yet"));
    EXPECT_EQ(disk.readBytesPerSec.provenance, Provenance::ioRegistry);
    // A second call must give an equal record.
    EXPECT_EQ(DiskSnapshot::empty(), disk);
    EXPECT_EQ(GPUSnapshot::empty().inUseMemoryBytes.unit, "B");

    const auto& thermal = ThermalSnapshot::empty();
    EXPECT_EQ(thermal.state, ThermalStateLevel::nominal);
    EXPECT_FALSE(thermal.cpuPeakTemperature);
    for (const auto* reading :
         {&thermal.cpuTemperature, &thermal.gpuTemperature, &thermal.ssdTemperature,
          &thermal.batteryTemperature, &thermal.systemPowerWatts}) {
        EXPECT_FALSE(reading->value);
        EXPECT_EQ(reading->provenance, Provenance::publicAPI);
        EXPECT_EQ(reading->status, MetricStatus::unavailable("Not sampled yet"));
        // The five readings share one time rather than each taking its own.
        EXPECT_EQ(reading->sampledAt, thermal.cpuTemperature.sampledAt);
    }
    EXPECT_EQ(thermal.systemPowerWatts.unit, "W");
    EXPECT_EQ(ThermalSnapshot::empty(), thermal);
}

TEST(SnapshotRecords, LevelsConvertFromTheirNumbersOnly) {
    EXPECT_EQ(memoryPressureLevel(4), MemoryPressureLevel::critical);
    // The numbers have a gap: 4 is critical but 3 is no level, so a plain cast would let a false
    // level in. The same 3 in JSON throws instead of giving an empty result.
    EXPECT_FALSE(memoryPressureLevel(3));
    EXPECT_LT(MemoryPressureLevel::normal, MemoryPressureLevel::warning);
    EXPECT_LT(MemoryPressureLevel::warning, MemoryPressureLevel::critical);
    EXPECT_THROW(JSONValue(3).decode<MemoryPressureLevel>(), JSONDecodingError);

    EXPECT_EQ(thermalStateLevel(3), ThermalStateLevel::critical);
    // 3 is the highest thermal level, so 4 and -1 fall outside at either end.
    EXPECT_FALSE(thermalStateLevel(4));
    EXPECT_FALSE(thermalStateLevel(-1));
    EXPECT_LT(ThermalStateLevel::fair, ThermalStateLevel::serious);
    EXPECT_EQ(label(ThermalStateLevel::fair), "Fair");

    EXPECT_EQ(sensorGroup("battery"), SensorGroup::battery);
    // The match is exact: a capital letter or a trailing space is enough to give no group.
    EXPECT_FALSE(sensorGroup("Battery"));
    EXPECT_FALSE(sensorGroup("cpu "));
    // Pins both the number of groups and their order, so a new group has to be added here as well.
    const std::array<SensorGroup, 6> order{SensorGroup::cpu, SensorGroup::gpu,
                                           SensorGroup::ssd, SensorGroup::battery,
                                           SensorGroup::soc, SensorGroup::other};
    EXPECT_EQ(allSensorGroups, order);
}

TEST(SnapshotRecords, OptionalMembersAreLeftOutAndReadBackAbsent) {
    const FanReading fan{2, 1800, std::nullopt, std::nullopt};
    const auto fanJSON = JSONValue::from(fan);
    // The two unset members are missing from the text, not written as null, and the index comes
    // before the rpm.
    EXPECT_EQ(fanJSON.serialized(), R"({"index":2,"rpm":1800})");
    EXPECT_EQ(fanJSON.decode<FanReading>(), fan);

    const auto memoryJSON = JSONValue::from(MemorySnapshot::empty());
    EXPECT_EQ(memoryJSON["compressionRatio"], nullptr);
    EXPECT_EQ(memoryJSON.decode<MemorySnapshot>(), MemorySnapshot::empty());

    ProcessSample process;
    process.identity = ProcessIdentity{7, 1};
    process.name = "a";
    process.appName = "a";
    const auto processJSON = JSONValue::from(process);
    // Counts the members written for a sample with its optional ones unset; another member that is
    // written regardless raises it.
    EXPECT_EQ(processJSON.objectValue()->size(), 9u);
    EXPECT_EQ(processJSON.decode<ProcessSample>(), process);
}

TEST(SnapshotRecords, IdentifiersTellEntriesApart) {
    const SensorReading smc{"Tp01", SensorGroup::cpu, 40, Provenance::undocumentedSMC};
    const SensorReading hid{"Tp01", SensorGroup::cpu, 40, Provenance::undocumentedHID};
    // The id is the source, a colon and the key, so one key reported by two sources stays two
    // entries.
    EXPECT_EQ(smc.id(), "undocumentedSMC:Tp01");
    EXPECT_NE(smc.id(), hid.id());

    ProcessSample first;
    first.identity = ProcessIdentity{100, 1};
    ProcessSample second;
    second.identity = ProcessIdentity{100, 2};
    // The pid is the same and the start time differs, as when a pid is used again; the ids must
    // not meet.
    EXPECT_NE(first.id(), second.id());
}

TEST(SnapshotRecords, DecodingRulesOfTheParts) {
    const auto cpu = JSONValue::from(CPUSnapshot{1, 1, 0, {}, {0, 0, 0}, 4, 2});
    // A copy of the members, so `cpu` stays whole for the second half of the check.
    auto withoutLoad = *cpu.objectValue();
    withoutLoad.erase("loadAverage");
    EXPECT_THROW(JSONValue(withoutLoad).decode<CPUSnapshot>(), JSONDecodingError);
    auto withExtra = *cpu.objectValue();
    withExtra.emplace("extra", 1);
    // A missing load average is an error, while an unknown member is passed over.
    EXPECT_EQ(JSONValue(withExtra).decode<CPUSnapshot>(), cpu.decode<CPUSnapshot>());

    const auto appJSON = JSONValue::from(AppUsage{"A", std::nullopt, 2, 0, 0, std::nullopt, 0});
    auto app = *appJSON.objectValue();
    // A count must be a whole number; 2.5 is refused rather than cut to 2.
    app["processCount"] = JSONValue(2.5);
    EXPECT_THROW(JSONValue(app).decode<AppUsage>(), JSONDecodingError);

    const auto batteryJSON = JSONValue::from(BatterySnapshot::noBattery());
    auto battery = *batteryJSON.objectValue();
    // count() shows that the member is left out altogether, not written as null.
    EXPECT_EQ(battery.count("systemReportedCondition"), 0u);
    EXPECT_EQ(battery.count("notChargingReason"), 0u);
    EXPECT_EQ(*battery["state"].stringValue(), "unknown");
    EXPECT_EQ(battery["externalPowerConnected"].boolValue(), true);
    EXPECT_EQ(battery["voltage"]["value"], nullptr);
    // State names are matched by case: "unknown" is a state, "Unknown" is not.
    battery["state"] = JSONValue("Unknown");
    EXPECT_THROW(JSONValue(battery).decode<BatterySnapshot>(), JSONDecodingError);

    NetworkSnapshot a;
    a.interfaces = {InterfaceRate{"a", 0, 0, 0, 0, true, true},
                    InterfaceRate{"b", 0, 0, 0, 0, true, true}};
    NetworkSnapshot b = a;
    // The same two interfaces in another order make an unequal snapshot.
    std::swap(b.interfaces[0], b.interfaces[1]);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace orvane
