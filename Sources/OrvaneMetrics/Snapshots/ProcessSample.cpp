/*
 * Writes one process record as JSON and reads it back. What a process may lack, such as a path or
 * a measured rate, goes through the optional helpers, so a missing figure stays distinct from a
 * measured 0. Both functions spell the member names as plain strings, so a rename has to be made
 * in both.
 */
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

// The date form has no effect here: identity and provenance are written without it, and the other
// members are text, numbers or flags.
JSONValue toJSON(const ProcessSample& process, DateForm) {
    JSONValue::Object members{
        {"identity", toJSON(process.identity)},
        {"parentPID", process.parentPID},
        {"uid", process.uid},
        {"name", process.name},
        {"appName", process.appName},
        {"memoryIsRSS", process.memoryIsRSS},
        {"intervalSeconds", process.intervalSeconds},
        {"provenance", toJSON(process.provenance)},
        {"isOwnedByCurrentUser", process.isOwnedByCurrentUser},
    };
    // Written only when set, so records of before read the same.
    if (process.inSystemUnit) {
        // A false flag leaves no member behind; fromJSON turns the missing member back into false
        // through value_or, so the value survives the round trip.
        members.emplace("inSystemUnit", true);
    }
    RecordJSON::putOptional(members, "sessionUnit", process.sessionUnit);
    RecordJSON::putOptional(members, "executablePath", process.executablePath);
    RecordJSON::putOptional(members, "bundlePath", process.bundlePath);
    RecordJSON::putOptional(members, "bundleID", process.bundleID);
    // Must stay empty when there is no measurement: hasProcessorShare tests for a value, and a 0
    // written in its place would count as one.
    RecordJSON::putOptional(members, "cpuPercent", process.cpuPercent);
    RecordJSON::putOptional(members, "cpuTimeSeconds", process.cpuTimeSeconds);
    RecordJSON::putOptional(members, "memoryBytes", process.memoryBytes);
    RecordJSON::putOptional(members, "diskReadBytesPerSec", process.diskReadBytesPerSec);
    RecordJSON::putOptional(members, "diskWriteBytesPerSec", process.diskWriteBytesPerSec);
    RecordJSON::putOptional(members, "powerMilliwatts", process.powerMilliwatts);
    RecordJSON::putOptional(members, "wakeupsPerSec", process.wakeupsPerSec);
    RecordJSON::putOptional(members, "networkRxBytesPerSec", process.networkRxBytesPerSec);
    RecordJSON::putOptional(members, "networkTxBytesPerSec", process.networkTxBytesPerSec);
    return JSONValue(std::move(members));
}

ProcessSample fromJSON(const JSONValue& value, std::type_identity<ProcessSample>) {
    // The fields are filled by position in the struct's order, which differs from the order in
    // toJSON. Neighbours of one type, such as the disk read and write rates, would change places
    // without a compile error.
    return ProcessSample{
        value.requiredMember<ProcessIdentity>("identity"),
        value.requiredMember<std::int32_t>("parentPID"),
        value.requiredMember<std::uint32_t>("uid"),
        value.requiredMember<std::string>("name"),
        value.optionalMember<std::string>("executablePath"),
        value.optionalMember<std::string>("bundlePath"),
        value.optionalMember<std::string>("bundleID"),
        value.requiredMember<std::string>("appName"),
        value.optionalMember<double>("cpuPercent"),
        value.optionalMember<double>("cpuTimeSeconds"),
        value.optionalMember<std::uint64_t>("memoryBytes"),
        value.requiredMember<bool>("memoryIsRSS"),
        value.optionalMember<double>("diskReadBytesPerSec"),
        value.optionalMember<double>("diskWriteBytesPerSec"),
        value.optionalMember<double>("powerMilliwatts"),
        value.optionalMember<double>("wakeupsPerSec"),
        value.optionalMember<double>("networkRxBytesPerSec"),
        value.optionalMember<double>("networkTxBytesPerSec"),
        value.requiredMember<double>("intervalSeconds"),
        value.requiredMember<Provenance>("provenance"),
        value.requiredMember<bool>("isOwnedByCurrentUser"),
        value.optionalMember<bool>("inSystemUnit").value_or(false),
        value.optionalMember<std::string>("sessionUnit"),
    };
}

} // namespace orvane
