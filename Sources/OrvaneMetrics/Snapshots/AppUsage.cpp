/*
 * Converts one application's totals to and from JSON. Both directions spell out the same member
 * names, so a renamed member must change in both.
 */
#include "OrvaneMetrics/Snapshots/AppUsage.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

// The record holds no dates, so the date form is accepted but unused.
JSONValue toJSON(const AppUsage& app, DateForm) {
    JSONValue::Object members{
        {"name", app.name},
        {"processCount", app.processCount},
        {"cpuPercent", app.cpuPercent},
        {"memoryBytes", app.memoryBytes},
        {"diskBytesPerSec", app.diskBytesPerSec},
    };
    RecordJSON::putOptional(members, "bundleID", app.bundleID);
    RecordJSON::putOptional(members, "powerMilliwatts", app.powerMilliwatts);
    return JSONValue(std::move(members));
}

AppUsage fromJSON(const JSONValue& value, std::type_identity<AppUsage>) {
    // Filled by position, so the order must follow the struct's declaration; exchanging cpuPercent
    // and diskBytesPerSec would still compile, as both are doubles.
    return AppUsage{
        value.requiredMember<std::string>("name"),
        value.optionalMember<std::string>("bundleID"),
        value.requiredMember<std::int64_t>("processCount"),
        value.requiredMember<double>("cpuPercent"),
        value.requiredMember<std::uint64_t>("memoryBytes"),
        value.optionalMember<double>("powerMilliwatts"),
        value.requiredMember<double>("diskBytesPerSec"),
    };
}

} // namespace orvane
