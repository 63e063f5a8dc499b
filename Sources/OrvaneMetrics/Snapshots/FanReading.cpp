/*
 * Converts a fan record to JSON and back, with the two speed limits as optional members.
 */
#include "OrvaneMetrics/Snapshots/FanReading.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

JSONValue toJSON(const FanReading& fan, DateForm) {
    JSONValue::Object members{{"index", fan.index}, {"rpm", fan.rpm}};
    RecordJSON::putOptional(members, "minRPM", fan.minRPM);
    RecordJSON::putOptional(members, "maxRPM", fan.maxRPM);
    return JSONValue(std::move(members));
}

FanReading fromJSON(const JSONValue& value, std::type_identity<FanReading>) {
    // The values fill the fields by position, so their order must follow the struct; swapping the
    // two limits would still compile.
    return FanReading{
        value.requiredMember<std::int64_t>("index"),
        value.requiredMember<double>("rpm"),
        value.optionalMember<double>("minRPM"),
        value.optionalMember<double>("maxRPM"),
    };
}

} // namespace orvane
