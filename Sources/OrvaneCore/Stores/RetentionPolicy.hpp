#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Stores/SeriesResolution.hpp"

#include <type_traits>

namespace orvane {

// How long each level of the metric history is kept, in seconds of age.
struct RetentionPolicy {
    double rawSeconds = 21'600;     // 6 hours
    double minuteSeconds = 604'800; // 7 days
    double hourSeconds = 7'776'000; // 90 days
    double daySeconds = 63'072'000; // 730 days; gaps are kept as long

    double seconds(SeriesResolution resolution) const {
        switch (resolution) {
        case SeriesResolution::raw:
            return rawSeconds;
        case SeriesResolution::minute:
            return minuteSeconds;
        case SeriesResolution::hour:
            return hourSeconds;
        case SeriesResolution::day:
            return daySeconds;
        }
        return daySeconds;
    }

    friend bool operator==(const RetentionPolicy&, const RetentionPolicy&) = default;
};

// JSON form: an object with "rawSeconds", "minuteSeconds", "hourSeconds" and "daySeconds";
// decoding requires all four numbers.
JSONValue toJSON(const RetentionPolicy& policy);
RetentionPolicy fromJSON(const JSONValue& json, std::type_identity<RetentionPolicy>);

} // namespace orvane
