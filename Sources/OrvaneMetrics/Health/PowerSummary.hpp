/*
 * Holds the boot, sleep and wake figures as one comparable value and declares its JSON
 * conversions.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace orvane {

// The power history since the last boot; every figure may be unknown.
struct PowerSummary {
    std::optional<Date> bootTime;
    std::optional<Date> lastSleep;
    std::optional<Date> lastWake;
    // A count of zero is a known figure and differs from an absent one, so the counts must not be
    // defaulted to zero.
    std::optional<std::int64_t> sleepCountSinceBoot;
    std::optional<std::int64_t> darkWakeCountSinceBoot;
    std::optional<std::int64_t> userWakeCountSinceBoot;

    friend bool operator==(const PowerSummary&, const PowerSummary&) = default;
};

JSONValue toJSON(const PowerSummary& summary, DateForm dates = DateForm::secondsSince1970);
PowerSummary fromJSON(const JSONValue& value, std::type_identity<PowerSummary>);

} // namespace orvane
