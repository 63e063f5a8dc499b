/*
 * Converts the machine description to and from a flat JSON object whose member names match the
 * struct's fields.
 */
#include "OrvaneCore/Records/HardwareInfo.hpp"

namespace orvane {

JSONValue toJSON(const HardwareInfo& hardware) {
    JSONValue::Object members;
    members.emplace("model", hardware.model);
    members.emplace("chip", hardware.chip);
    members.emplace("isAppleSilicon", hardware.isAppleSilicon);
    members.emplace("logicalCores", hardware.logicalCores);
    // Each core count is tested by itself, so one can be written without the other, and an absent
    // count is not turned into 0.
    if (hardware.performanceCores) {
        members.emplace("performanceCores", *hardware.performanceCores);
    }
    if (hardware.efficiencyCores) {
        members.emplace("efficiencyCores", *hardware.efficiencyCores);
    }
    // JSON numbers are doubles here, so a size above 2^53 bytes (8 PiB) may not be carried
    // exactly.
    members.emplace("memoryBytes", hardware.memoryBytes);
    members.emplace("osVersion", hardware.osVersion);
    members.emplace("osBuild", hardware.osBuild);
    members.emplace("hasBattery", hardware.hasBattery);
    return JSONValue(std::move(members));
}

HardwareInfo fromJSON(const JSONValue& value, std::type_identity<HardwareInfo>) {
    // Values are matched to fields by position. The two optional core counts have the same type,
    // so swapping them would compile and silently exchange their meaning.
    return HardwareInfo{
        value.requiredMember<std::string>("model"),
        value.requiredMember<std::string>("chip"),
        value.requiredMember<bool>("isAppleSilicon"),
        value.requiredMember<std::int64_t>("logicalCores"),
        value.optionalMember<std::int64_t>("performanceCores"),
        value.optionalMember<std::int64_t>("efficiencyCores"),
        value.requiredMember<std::uint64_t>("memoryBytes"),
        value.requiredMember<std::string>("osVersion"),
        value.requiredMember<std::string>("osBuild"),
        value.requiredMember<bool>("hasBattery"),
    };
}

} // namespace orvane
