/*
 * Supplies the processor record with nothing measured and converts such records to and from JSON
 * under one set of member names.
 */
#include "OrvaneMetrics/Snapshots/CPUSnapshot.hpp"

namespace orvane {

// The struct's own defaults make this record: zero loads, empty lists and an interval of 0, which
// stands for no previous pass.
const CPUSnapshot& CPUSnapshot::empty() {
    static const CPUSnapshot value;
    return value;
}

JSONValue toJSON(const CPUSnapshot& snapshot, DateForm) {
    // perCore is written even while it is empty, because fromJSON requires it.
    return JSONValue::object({
        {"totalPercent", snapshot.totalPercent},
        {"userPercent", snapshot.userPercent},
        {"systemPercent", snapshot.systemPercent},
        {"perCore", JSONValue::from(snapshot.perCore)},
        {"loadAverage", JSONValue::from(snapshot.loadAverage)},
        {"logicalCores", snapshot.logicalCores},
        {"intervalSeconds", snapshot.intervalSeconds},
    });
}

CPUSnapshot fromJSON(const JSONValue& value, std::type_identity<CPUSnapshot>) {
    // Order follows the declaration; the three percentages share a type, so a swap would compile.
    return CPUSnapshot{
        value.requiredMember<double>("totalPercent"),
        value.requiredMember<double>("userPercent"),
        value.requiredMember<double>("systemPercent"),
        value.requiredMember<std::vector<double>>("perCore"),
        value.requiredMember<std::vector<double>>("loadAverage"),
        value.requiredMember<std::int64_t>("logicalCores"),
        value.requiredMember<double>("intervalSeconds"),
    };
}

} // namespace orvane
