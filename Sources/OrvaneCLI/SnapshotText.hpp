#pragma once

#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <string>
#include <vector>

namespace orvane::cli {

// The eight lines of the snapshot command: processor, memory, heat, fans, graphics, battery,
// network and the busiest applications. Figures that are missing read "n/a (reason)".
std::vector<std::string> snapshotLines(const SystemSnapshot& snapshot);

// The overhead command's line for an engine that was asked to run `seconds`.
std::string overheadLine(double seconds, const SelfOverhead& overhead);

} // namespace orvane::cli
