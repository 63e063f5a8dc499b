#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Provenance.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Snapshots/SensorGroup.hpp"

#include <string>
#include <type_traits>

namespace orvane {

// One temperature sensor of one pass.
struct SensorReading {
    // The sensor's name within its source, numbered where names repeat.
    std::string key;
    SensorGroup group = SensorGroup::other;
    double celsius = 0;
    Provenance provenance = Provenance::publicAPI;

    // The provenance's text, ":" and the key, so one key read from two sources stays two rows.
    std::string id() const;

    friend bool operator==(const SensorReading&, const SensorReading&) = default;
};

JSONValue toJSON(const SensorReading& sensor, DateForm dates = DateForm::secondsSince1970);
SensorReading fromJSON(const JSONValue& value, std::type_identity<SensorReading>);

} // namespace orvane
