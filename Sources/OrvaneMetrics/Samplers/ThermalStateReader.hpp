#pragma once

#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"

#include <string>

namespace orvane {

// The machine's thermal state from the kernel's thermal zones below `root`: a zone at or
// above its "critical" or "hot" trip point is critical, one at or above a "passive" trip
// point (where the kernel starts slowing the processor) is serious, anything else nominal.
class ThermalStateReader {
public:
    // Never fails: without zones or trip points the state is nominal.
    static ThermalStateLevel current(const std::string& root = "/");
};

} // namespace orvane
