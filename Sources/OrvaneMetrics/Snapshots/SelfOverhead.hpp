#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <type_traits>

namespace orvane {

// What sampling costs the system's own process.
struct SelfOverhead {
    // Average own processor use since the engine started, in percent of one core.
    double cpuPercent = 0;
    std::uint64_t residentBytes = 0;
    // Duration of the pass that produced the snapshot, on the monotonic clock.
    double lastSampleMilliseconds = 0;

    friend bool operator==(const SelfOverhead&, const SelfOverhead&) = default;
};

JSONValue toJSON(const SelfOverhead& overhead, DateForm dates = DateForm::secondsSince1970);
SelfOverhead fromJSON(const JSONValue& value, std::type_identity<SelfOverhead>);

} // namespace orvane
