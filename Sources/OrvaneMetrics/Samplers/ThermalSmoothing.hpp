#pragma once

#include "OrvaneMetrics/Snapshots/ThermalSnapshot.hpp"

// Smooths the processor temperature between passes, so that one busy second does not make
// the reading jump.
namespace orvane::ThermalSmoothing {

// The time constant in seconds.
inline constexpr double seconds = 10;

// `next` with its processor temperature moved from `previous` toward the new value by
// 1 − e^(−elapsed / 10); unchanged unless 0 < elapsed < 60, both temperatures are measured
// and both come from the same provenance.
ThermalSnapshot smooth(ThermalSnapshot next, const ThermalSnapshot& previous, double elapsed);

} // namespace orvane::ThermalSmoothing
