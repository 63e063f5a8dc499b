#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace orvane {

// One fan of one pass.
struct FanReading {
    // Counted from 0 as the fan controller numbers its fans; also the list key.
    std::int64_t index = 0;
    double rpm = 0;
    std::optional<double> minRPM;
    std::optional<double> maxRPM;

    std::int64_t id() const { return index; }

    friend bool operator==(const FanReading&, const FanReading&) = default;
};

JSONValue toJSON(const FanReading& fan, DateForm dates = DateForm::secondsSince1970);
FanReading fromJSON(const JSONValue& value, std::type_identity<FanReading>);

} // namespace orvane
