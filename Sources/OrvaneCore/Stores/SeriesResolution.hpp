#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace orvane {

// The levels of the metric history; the raw value is the bucket length in seconds.
enum class SeriesResolution : std::int64_t {
    raw = 0,
    minute = 60,
    hour = 3600,
    day = 86400,
};

// Every loop over the levels goes in this order.
inline constexpr std::array<SeriesResolution, 4> allSeriesResolutions{
    SeriesResolution::raw, SeriesResolution::minute, SeriesResolution::hour, SeriesResolution::day};

constexpr std::int64_t rawValue(SeriesResolution resolution) {
    return static_cast<std::int64_t>(resolution);
}

// Exactly 0, 60, 3600 and 86400 name a level; any other number names none.
constexpr std::optional<SeriesResolution> seriesResolution(std::int64_t raw) {
    for (const auto resolution : allSeriesResolutions) {
        if (rawValue(resolution) == raw) {
            return resolution;
        }
    }
    return std::nullopt;
}

// JSON form: the raw value; any other number cannot be read.
JSONValue toJSON(SeriesResolution resolution);
SeriesResolution fromJSON(const JSONValue& json, std::type_identity<SeriesResolution>);

} // namespace orvane
