#pragma once

#include "OrvaneMetrics/Snapshots/SensorGroup.hpp"

#include <string_view>

namespace orvane::SMCKeyGrouping {

// The group of a controller temperature key ("T" and three characters) by its second
// character; the table differs between Apple silicon and other machines.
SensorGroup group(std::string_view key, bool appleSilicon);

} // namespace orvane::SMCKeyGrouping
