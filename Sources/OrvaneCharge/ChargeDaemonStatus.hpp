#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// The running charge daemon's report after each control pass ("charge-status.json").
// Unknown keys are ignored; absent optional members are left out when encoded again.
struct ChargeDaemonStatus {
    std::int64_t version = 0;
    std::int64_t pid = 0;
    double updated = 0; // seconds since 1970
    std::string state;
    std::string reason;
    std::int64_t limit = 0;
    bool discharge = false;
    double travelUntil = 0; // seconds since 1970
    std::int64_t percent = 0;
    std::int64_t chargingInhibited = 0;
    std::int64_t adapterOn = 0;
    std::string lastError;
    std::optional<std::string> mechanism;
    std::optional<std::int64_t> nativeLimit;
    std::optional<bool> nativeEnabled;
    std::optional<bool> adapterKeys;

    // The daemon holds the limit through the system's built-in charge limit.
    bool usesBuiltInLimit() const { return mechanism == "native"; }

    friend bool operator==(const ChargeDaemonStatus&, const ChargeDaemonStatus&) = default;
};

JSONValue toJSON(const ChargeDaemonStatus& status);
ChargeDaemonStatus fromJSON(const JSONValue& value, std::type_identity<ChargeDaemonStatus>);

} // namespace orvane
