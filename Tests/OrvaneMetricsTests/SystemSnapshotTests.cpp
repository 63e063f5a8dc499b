/*
 * Checks that a system snapshot survives the trip to JSON text and back, and that damaged
 * documents are refused. The tests start from the shared empty snapshot, turn it into a parsed
 * document with emptyDocument(), change single members with edited() and decode the result. A
 * missing, null or ill-typed required member has to throw JSONDecodingError, while unknown members
 * and an absent processesSampledAt are accepted. The last two tests cover equality, on which the
 * round-trip checks rest, and a filled snapshot written with numeric and with ISO 8601 dates.
 */
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace orvane {
namespace {

// Goes through serialized text instead of using the JSON value directly, so the tests decode what
// a reader of the written form would get.
JSONValue emptyDocument() {
    return JSONValue::parse(JSONValue::from(SystemSnapshot::empty()).serialized());
}

// `document` with the member at `path` (object keys) replaced by `replacement`, or removed
// when the replacement is absent.
JSONValue edited(const JSONValue& document, std::vector<std::string> path,
                 std::optional<JSONValue> replacement) {
    // A copy, so the caller's document stays as it was. `document` must be an object and `path`
    // must not be empty, as neither is checked here.
    JSONValue::Object members = *document.objectValue();
    const auto key = path.front();
    if (path.size() == 1) {
        // The old member has to go first: emplace() leaves an existing key untouched, so the
        // replacement would be dropped.
        members.erase(key);
        if (replacement) {
            members.emplace(key, *replacement);
        }
    } else {
        path.erase(path.begin());
        // Rebuilds each object on the way down to the edited member. at() throws if an outer key
        // does not exist, so a mistyped path such as {"cpuu", "extra"} fails loudly instead of
        // creating a new branch.
        members[key] = edited(members.at(key), path, replacement);
    }
    return JSONValue(std::move(members));
}

TEST(SystemSnapshot, EmptyValueAndItsJSONForm) {
    const auto& empty = SystemSnapshot::empty();
    const auto document = emptyDocument();
    EXPECT_EQ(document["processesSampledAt"], nullptr);
    EXPECT_EQ(*document["time"], JSONValue(0));
    EXPECT_EQ(*document["processes"], JSONValue::array({}));
    EXPECT_EQ(*document["apps"], JSONValue::array({}));
    EXPECT_EQ((*document["battery"])["isPresent"]->boolValue(), false);
    EXPECT_EQ(document.decode<SystemSnapshot>(), empty);
    // The battery's readings carry the moment the no-battery record was first built.
    EXPECT_GT(empty.battery.chargePercent.sampledAt.secondsSince1970, 1.0e9);
    EXPECT_EQ(empty.battery.chargePercent.sampledAt,
              BatterySnapshot::noBattery().voltage.sampledAt);
    // Same address, not just an equal value: empty() hands out one shared object.
    EXPECT_EQ(&SystemSnapshot::empty(), &empty);
}

TEST(SystemSnapshot, OptionalSampleTimeReadsAbsentWhenMissingOrNull) {
    // A default-constructed JSONValue is null, which differs from the removal that std::nullopt
    // asks for in edited().
    const auto withNull = edited(emptyDocument(), {"processesSampledAt"}, JSONValue());
    EXPECT_FALSE(withNull.decode<SystemSnapshot>().processesSampledAt);
    const auto withTime = edited(emptyDocument(), {"processesSampledAt"}, JSONValue(12.5));
    EXPECT_EQ(withTime.decode<SystemSnapshot>().processesSampledAt, Date(12.5));
}

TEST(SystemSnapshot, AMissingRequiredMemberAtAnyDepthRejectsTheWhole) {
    const std::vector<std::vector<std::string>> paths{
        {"overhead"},
        {"time"},
        {"cpu", "loadAverage"},
        {"memory", "pressure"},
        {"disk", "readBytesPerSec", "unit"},
        {"thermal", "fanStatus"},
        {"battery", "externalPowerConnected"},
        {"overhead", "lastSampleMilliseconds"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.back());
        // First the member is gone, then it is present but null. Required members refuse both,
        // unlike processesSampledAt.
        EXPECT_THROW(edited(emptyDocument(), path, std::nullopt).decode<SystemSnapshot>(),
                     JSONDecodingError);
        EXPECT_THROW(edited(emptyDocument(), path, JSONValue()).decode<SystemSnapshot>(),
                     JSONDecodingError);
    }
}

TEST(SystemSnapshot, WrongWidthsFractionsAndLevelsAreRefused) {
    struct Case {
        std::vector<std::string> path;
        JSONValue value;
    };
    // One bad value per case in an otherwise valid document, so the exception can come from that
    // member alone: levels out of range, a negative or fractional count, text for a number, a
    // wrongly capitalised state and a boolean for a duration.
    const Case cases[] = {
        {{"memory", "pressure"}, JSONValue(3)},
        {{"memory", "totalBytes"}, JSONValue(-1)},
        {{"memory", "freeBytes"}, JSONValue(1.5)},
        {{"cpu", "logicalCores"}, JSONValue(2.5)},
        {{"thermal", "state"}, JSONValue(4)},
        {{"overhead", "residentBytes"}, JSONValue("12")},
        {{"battery", "state"}, JSONValue("Charging")},
        {{"uptimeSeconds"}, JSONValue(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.back());
        EXPECT_THROW(edited(emptyDocument(), c.path, c.value).decode<SystemSnapshot>(),
                     JSONDecodingError);
    }
}

TEST(SystemSnapshot, ExtraMembersAnywhereAreIgnored) {
    // Unknown members at the top level, inside an object and inside a reading, to show that
    // tolerance holds at all three depths.
    auto document = edited(emptyDocument(), {"extra"}, JSONValue(1));
    document = edited(document, {"cpu", "extra"}, JSONValue("x"));
    document = edited(document, {"thermal", "cpuTemperature", "extra"}, JSONValue::array({}));
    EXPECT_EQ(document.decode<SystemSnapshot>(), SystemSnapshot::empty());
}

TEST(SystemSnapshot, EqualityComparesEveryFieldAndNaNIsUnequalToItself) {
    auto a = SystemSnapshot::empty();
    auto b = a;
    EXPECT_EQ(a, b);
    b.overhead.lastSampleMilliseconds = 1;
    EXPECT_NE(a, b);
    // NaN compares unequal to itself, so a snapshot holding one would fail the round-trip checks
    // even if it were copied perfectly.
    a.uptimeSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, a);
}

TEST(SystemSnapshot, RoundTripsAFilledSnapshotInBothDateForms) {
    auto snapshot = SystemSnapshot::empty();
    snapshot.time = Date(1'700'000'000);
    snapshot.cpu = CPUSnapshot{40, 30, 10, {20, 60}, {1, 2, 3}, 2, 2};
    snapshot.memory.compressionRatio = 2.5;
    snapshot.memory.pressure = MemoryPressureLevel::critical;
    snapshot.disk.volumes.push_back(
        VolumeInfo{"/", "root", "ext4", 100, 40, 40, 0, true, false, true});
    snapshot.network.interfaces.push_back(InterfaceRate{"eth0", 1, 2, 3, 4, true, true});
    snapshot.gpu.name = "amdgpu";
    snapshot.thermal.sensors.push_back(
        SensorReading{"Tp01", SensorGroup::cpu, 48, Provenance::undocumentedSMC});
    snapshot.thermal.fans.push_back(FanReading{0, 1200, std::nullopt, 6000});
    snapshot.thermal.cpuPeakTemperature =
        Reading(50, "°C", Provenance::undocumentedSMC, MetricStatus::ok(), Date(1'700'000'000));
    ProcessSample process;
    process.identity = ProcessIdentity{812, 42};
    process.name = "worker";
    process.appName = "worker";
    process.cpuPercent = 150;
    snapshot.processes.push_back(process);
    // The same object is reused, so the second process keeps the app name and the 150 % of the
    // first. Only its identity, name and session unit differ.
    process.identity = ProcessIdentity{913, 43};
    process.name = "gsd-power";
    process.sessionUnit = "org.gnome.SettingsDaemon.Power.service";
    snapshot.processes.push_back(process);
    snapshot.apps.push_back(AppUsage{"worker", std::nullopt, 1, 150, 0, std::nullopt, 0});
    snapshot.processesSampledAt = Date(1'700'000'000);
    const auto text = toJSON(snapshot).serialized();
    EXPECT_EQ(JSONValue::parse(text).decode<SystemSnapshot>(), snapshot) << text;
    // ISO 8601 text keeps whole seconds only.
    const auto iso = JSONValue::parse(toJSON(snapshot, DateForm::iso8601).serialized());
    EXPECT_EQ(*iso["time"], JSONValue("2023-11-14T22:13:20Z"));
    // Only the members with known whole-second times are compared here. The empty battery record
    // carries a moment taken when it was built, whose fraction of a second the ISO text would
    // drop, so comparing the whole snapshot could fail.
    const auto read = iso.decode<SystemSnapshot>();
    EXPECT_EQ(read.time, snapshot.time);
    EXPECT_EQ(read.processes, snapshot.processes);
}

} // namespace
} // namespace orvane
