#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// The totals of the processes of one application in one process pass.
struct AppUsage {
    // The grouped processes' appName; also the list key.
    std::string name;
    std::optional<std::string> bundleID;
    std::int64_t processCount = 0;
    double cpuPercent = 0;
    std::uint64_t memoryBytes = 0;
    // Absent when no member had a figure.
    std::optional<double> powerMilliwatts;
    double diskBytesPerSec = 0;

    const std::string& id() const { return name; }

    friend bool operator==(const AppUsage&, const AppUsage&) = default;
};

JSONValue toJSON(const AppUsage& app, DateForm dates = DateForm::secondsSince1970);
AppUsage fromJSON(const JSONValue& value, std::type_identity<AppUsage>);

} // namespace orvane
