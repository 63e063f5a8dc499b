#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/SupportLevel.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Health/ExternalChargeLimiter.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// What limits charging on this machine: the system's own offer and other makers' tools.
struct ChargeLimitStatus {
    struct Native {
        SupportLevel level = SupportLevel::unknown;
        std::string detail;

        friend bool operator==(const Native&, const Native&) = default;
    };

    Native native;
    std::vector<ExternalChargeLimiter> externalLimiters;
    // What this system does about charging, for the user.
    std::string controlDetail;
    // A remark on charging being held back right now.
    std::optional<std::string> observation;

    friend bool operator==(const ChargeLimitStatus&, const ChargeLimitStatus&) = default;
};

JSONValue toJSON(const ChargeLimitStatus::Native& native,
                 DateForm dates = DateForm::secondsSince1970);
ChargeLimitStatus::Native fromJSON(const JSONValue& value,
                                   std::type_identity<ChargeLimitStatus::Native>);
JSONValue toJSON(const ChargeLimitStatus& status, DateForm dates = DateForm::secondsSince1970);
ChargeLimitStatus fromJSON(const JSONValue& value, std::type_identity<ChargeLimitStatus>);

} // namespace orvane
