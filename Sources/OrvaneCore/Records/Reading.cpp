/*
 * Builds readings, with or without a number, and converts them to and from JSON. A reading without
 * a number still carries its unit, provenance, status and sampling time, so a consumer can show
 * why the number is missing.
 */
#include "OrvaneCore/Records/Reading.hpp"

#include <cmath>
#include <utility>

namespace orvane {

// Takes a plain number, so a reading starts out with a value; code that needs none clears it
// afterwards.
Reading::Reading(double value, std::string unit, Provenance provenance, MetricStatus status,
                 Date sampledAt, std::optional<std::string> note)
    : value(value), unit(std::move(unit)), provenance(provenance), status(std::move(status)),
      sampledAt(sampledAt), note(std::move(note)) {}

Reading Reading::unsupported(std::string reason, std::string unit, Provenance provenance,
                             const Clock& clock) {
    // The 0 only satisfies the constructor and is removed below, so it cannot pass for a measured
    // zero. The time comes from the clock passed in, at the moment of the call.
    Reading reading(0, std::move(unit), provenance, MetricStatus::unsupported(std::move(reason)),
                    clock());
    reading.value.reset();
    return reading;
}

Reading Reading::unavailable(std::string reason, std::string unit, Provenance provenance,
                             const Clock& clock) {
    Reading reading(0, std::move(unit), provenance, MetricStatus::unavailable(std::move(reason)),
                    clock());
    // Without this the reading would say it is unavailable and still hold the number 0.
    reading.value.reset();
    return reading;
}

JSONValue toJSON(const Reading& reading, DateForm dates) {
    JSONValue::Object members;
    // A non-finite number has no JSON form; writing it as 0 would claim a measurement.
    if (reading.value && std::isfinite(*reading.value)) {
        members.emplace("value", *reading.value);
    }
    members.emplace("unit", reading.unit);
    members.emplace("provenance", toJSON(reading.provenance));
    // Written unchanged even when the value was left out, so a NaN reading with status ok comes
    // back as ok without a value.
    members.emplace("status", toJSON(reading.status));
    members.emplace("sampledAt", encodeDate(reading.sampledAt, dates));
    if (reading.note) {
        members.emplace("note", *reading.note);
    }
    return JSONValue(std::move(members));
}

Reading fromJSON(const JSONValue& value, std::type_identity<Reading>) {
    Reading reading(0, value.requiredMember<std::string>("unit"),
                    value.requiredMember<Provenance>("provenance"),
                    value.requiredMember<MetricStatus>("status"),
                    value.requiredMember<Date>("sampledAt"),
                    value.optionalMember<std::string>("note"));
    // Replaces the constructor's 0 with the stored number or with nothing. The value is not
    // compared with the status, so either can be present with any form of the other.
    reading.value = value.optionalMember<double>("value");
    return reading;
}

} // namespace orvane
