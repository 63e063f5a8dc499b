#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// Another maker's charge-limit tool found on the machine; `name` is its identity.
struct ExternalChargeLimiter {
    std::string name;
    std::optional<std::int64_t> limitPercent;
    // The matched path first, then readings or remarks, in the order found.
    std::vector<std::string> evidence;

    const std::string& id() const { return name; }

    friend bool operator==(const ExternalChargeLimiter&, const ExternalChargeLimiter&) = default;
};

JSONValue toJSON(const ExternalChargeLimiter& limiter, DateForm dates = DateForm::secondsSince1970);
ExternalChargeLimiter fromJSON(const JSONValue& value, std::type_identity<ExternalChargeLimiter>);

} // namespace orvane
