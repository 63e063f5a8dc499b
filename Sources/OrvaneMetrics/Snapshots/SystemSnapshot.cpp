/*
 * Joins the records of the separate areas into one snapshot of the machine: supplies the blank
 * one, converts the whole to JSON and back, and tells whether an app has a measured processor
 * share. Conversion hands each area to its own functions and passes the date form down, so the
 * dates in one document share a form.
 */
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

#include <algorithm>

namespace orvane {

const SystemSnapshot& SystemSnapshot::empty() {
    // Copies the areas' own blank values, so the first call here also builds those that do not
    // exist yet. The time is a fixed Date(0), not the time of the call.
    static const SystemSnapshot value{
        Date(0),
        0,
        CPUSnapshot::empty(),
        MemorySnapshot::empty(),
        DiskSnapshot::empty(),
        NetworkSnapshot::empty(),
        GPUSnapshot::empty(),
        ThermalSnapshot::empty(),
        BatterySnapshot::noBattery(),
        {},
        {},
        std::nullopt,
        SelfOverhead{},
    };
    return value;
}

bool hasProcessorShare(const SystemSnapshot& snapshot, const AppUsage& app) {
    // Processes belong to an app by equal name. One match with a value is enough, even if that
    // value is 0: shares of none and 0.0 give true, while none and none, or no matching process,
    // give false.
    return std::any_of(snapshot.processes.begin(), snapshot.processes.end(),
                       [&](const ProcessSample& process) {
                           return process.appName == app.name && process.cpuPercent.has_value();
                       });
}

JSONValue toJSON(const SystemSnapshot& snapshot, DateForm dates) {
    JSONValue::Object members{
        {"time", encodeDate(snapshot.time, dates)},
        {"uptimeSeconds", snapshot.uptimeSeconds},
        {"cpu", toJSON(snapshot.cpu, dates)},
        {"memory", toJSON(snapshot.memory, dates)},
        {"disk", toJSON(snapshot.disk, dates)},
        {"network", toJSON(snapshot.network, dates)},
        {"gpu", toJSON(snapshot.gpu, dates)},
        {"thermal", toJSON(snapshot.thermal, dates)},
        {"battery", toJSON(snapshot.battery, dates)},
        {"processes", RecordJSON::array(snapshot.processes, dates)},
        {"apps", RecordJSON::array(snapshot.apps, dates)},
        {"overhead", toJSON(snapshot.overhead, dates)},
    };
    // Left out before the first process pass, so a reader can tell an empty process list that was
    // sampled from one that was not.
    if (snapshot.processesSampledAt) {
        members.emplace("processesSampledAt", encodeDate(*snapshot.processesSampledAt, dates));
    }
    return JSONValue(std::move(members));
}

SystemSnapshot fromJSON(const JSONValue& value, std::type_identity<SystemSnapshot>) {
    // Positional, in the struct's order: processesSampledAt comes before overhead, although toJSON
    // adds it last.
    return SystemSnapshot{
        value.requiredMember<Date>("time"),
        value.requiredMember<double>("uptimeSeconds"),
        value.requiredMember<CPUSnapshot>("cpu"),
        value.requiredMember<MemorySnapshot>("memory"),
        value.requiredMember<DiskSnapshot>("disk"),
        value.requiredMember<NetworkSnapshot>("network"),
        value.requiredMember<GPUSnapshot>("gpu"),
        value.requiredMember<ThermalSnapshot>("thermal"),
        value.requiredMember<BatterySnapshot>("battery"),
        value.requiredMember<std::vector<ProcessSample>>("processes"),
        value.requiredMember<std::vector<AppUsage>>("apps"),
        value.optionalMember<Date>("processesSampledAt"),
        value.requiredMember<SelfOverhead>("overhead"),
    };
}

} // namespace orvane
