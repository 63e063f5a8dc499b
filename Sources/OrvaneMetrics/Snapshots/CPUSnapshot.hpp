#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace orvane {

// Processor load over the interval since the sampler's previous pass.
struct CPUSnapshot {
    double totalPercent = 0;
    double userPercent = 0;
    double systemPercent = 0;
    // Busy share of each logical processor in kernel order; empty until a second pass.
    std::vector<double> perCore;
    // Load averages over 1, 5 and 15 minutes.
    std::vector<double> loadAverage;
    std::int64_t logicalCores = 0;
    // 0 when there was no previous pass.
    double intervalSeconds = 0;

    static const CPUSnapshot& empty();

    friend bool operator==(const CPUSnapshot&, const CPUSnapshot&) = default;
};

JSONValue toJSON(const CPUSnapshot& snapshot, DateForm dates = DateForm::secondsSince1970);
CPUSnapshot fromJSON(const JSONValue& value, std::type_identity<CPUSnapshot>);

} // namespace orvane
