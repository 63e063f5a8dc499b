/*
 * Converts the record of sampling's own cost to JSON and back, with its three figures as required
 * members.
 */
#include "OrvaneMetrics/Snapshots/SelfOverhead.hpp"

namespace orvane {

JSONValue toJSON(const SelfOverhead& overhead, DateForm) {
    return JSONValue::object({
        {"cpuPercent", overhead.cpuPercent},
        {"residentBytes", overhead.residentBytes},
        {"lastSampleMilliseconds", overhead.lastSampleMilliseconds},
    });
}

// The byte count is read as an unsigned integer, the other two as doubles, in the struct's order.
SelfOverhead fromJSON(const JSONValue& value, std::type_identity<SelfOverhead>) {
    return SelfOverhead{
        value.requiredMember<double>("cpuPercent"),
        value.requiredMember<std::uint64_t>("residentBytes"),
        value.requiredMember<double>("lastSampleMilliseconds"),
    };
}

} // namespace orvane
