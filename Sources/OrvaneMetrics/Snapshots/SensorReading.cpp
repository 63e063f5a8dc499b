/*
 * Forms a sensor's list key and converts the sensor record to JSON and back.
 */
#include "OrvaneMetrics/Snapshots/SensorReading.hpp"

namespace orvane {

// Built anew on each call from provenance and key, so it changes when either does; JSON holds
// those two parts and not the joined text.
std::string SensorReading::id() const {
    return std::string(rawValue(provenance)) + ":" + key;
}

JSONValue toJSON(const SensorReading& sensor, DateForm) {
    return JSONValue::object({
        {"key", sensor.key},
        {"group", toJSON(sensor.group)},
        {"celsius", sensor.celsius},
        {"provenance", toJSON(sensor.provenance)},
    });
}

SensorReading fromJSON(const JSONValue& value, std::type_identity<SensorReading>) {
    return SensorReading{
        value.requiredMember<std::string>("key"),
        value.requiredMember<SensorGroup>("group"),
        value.requiredMember<double>("celsius"),
        value.requiredMember<Provenance>("provenance"),
    };
}

} // namespace orvane
