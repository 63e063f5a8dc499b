#pragma once

#include "OrvaneMetrics/Samplers/ThermalStateChanges.hpp"
#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"

#include <memory>
#include <string>

namespace orvane {

// The machine's thermal state from the kernel's thermal zones below `root`: a zone at or
// above its "critical" or "hot" trip point is critical, one at or above a "passive" trip
// point (where the kernel starts slowing the processor) is serious, anything else nominal.
class ThermalStateReader {
public:
    // Never fails: without zones or trip points the state is nominal.
    static ThermalStateLevel current(const std::string& root = "/");

    // Calls `handler` with the new state each time it changes, from the stream's own thread,
    // until the returned stream is destroyed; see ThermalStateChanges for how changes are
    // noticed.
    static std::unique_ptr<ThermalStateChanges> changes(ThermalStateChanges::Handler handler,
                                                        ThermalStateChanges::Options options = {});
};

} // namespace orvane
