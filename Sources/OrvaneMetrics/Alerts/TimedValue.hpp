/*
 * Pairs a moment with a number and converts the pair to and from a JSON object with the members
 * "time" and "value".
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <type_traits>

namespace orvane {

// One point of a detector history; histories are oldest first.
struct TimedValue {
    Date time;
    double value = 0;

    friend bool operator==(const TimedValue&, const TimedValue&) = default;
};

inline JSONValue toJSON(const TimedValue& point, DateForm dates = DateForm::secondsSince1970) {
    return JSONValue::object({{"time", encodeDate(point.time, dates)}, {"value", point.value}});
}

// The type_identity argument carries no data; it selects this overload, which a return type alone
// cannot do.
inline TimedValue fromJSON(const JSONValue& value, std::type_identity<TimedValue>) {
    return TimedValue{value.requiredMember<Date>("time"), value.requiredMember<double>("value")};
}

} // namespace orvane
