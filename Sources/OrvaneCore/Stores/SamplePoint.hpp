#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>

namespace orvane {

// One point of a metric history: a raw sample, or the summary of one bucket of them.
struct SamplePoint {
    Date time;              // the sample's time, or the start of the bucket
    double value = 0;       // the raw value, or the mean over the bucket
    double min = 0;         // the value itself for a raw point
    double max = 0;         // the value itself for a raw point
    std::int64_t count = 1; // raw samples behind the point

    // An absent minimum or maximum is the value itself, as for a raw point.
    SamplePoint(Date time, double value, std::optional<double> min, std::optional<double> max,
                std::int64_t count)
        : time(time), value(value), min(min.value_or(value)), max(max.value_or(value)),
          count(count) {}

    // Field by field, doubles by floating-point comparison (so a NaN point equals nothing).
    friend bool operator==(const SamplePoint&, const SamplePoint&) = default;
};

// JSON form: "time", "value", "min", "max" and "count", all required when reading.
JSONValue toJSON(const SamplePoint& point, DateForm dates = DateForm::secondsSince1970);
SamplePoint fromJSON(const JSONValue& json, std::type_identity<SamplePoint>);

} // namespace orvane
