/*
 * Supplies the GPU record's not-yet-sampled value and converts the record to JSON and back; both
 * readings are required there and only the name is optional.
 */
#include "OrvaneMetrics/Snapshots/GPUSnapshot.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

const GPUSnapshot& GPUSnapshot::empty() {
    // Initialised by the first call; later calls return a reference to the same object.
    static const GPUSnapshot value{
        std::nullopt,
        Reading::unavailable("Not sampled yet", "%", Provenance::ioRegistry),
        Reading::unavailable("Not sampled yet", "B", Provenance::ioRegistry),
    };
    return value;
}

JSONValue toJSON(const GPUSnapshot& snapshot, DateForm dates) {
    JSONValue::Object members{
        {"utilizationPercent", toJSON(snapshot.utilizationPercent, dates)},
        {"inUseMemoryBytes", toJSON(snapshot.inUseMemoryBytes, dates)},
    };
    RecordJSON::putOptional(members, "name", snapshot.name);
    return JSONValue(std::move(members));
}

GPUSnapshot fromJSON(const JSONValue& value, std::type_identity<GPUSnapshot>) {
    // The name stands first because the struct declares it first, although toJSON adds it last.
    return GPUSnapshot{
        value.optionalMember<std::string>("name"),
        value.requiredMember<Reading>("utilizationPercent"),
        value.requiredMember<Reading>("inUseMemoryBytes"),
    };
}

} // namespace orvane
