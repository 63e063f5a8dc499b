#pragma once

#include "OrvaneMetrics/Diagnosis/Diagnosis.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

// Explains from one snapshot why the machine is warm, or that nothing points to a thermal
// problem. Pure: no state, no input or output.
namespace orvane::ThermalDiagnosis {

// The average processor temperature from which a machine whose thermal state is still
// nominal counts as hot.
inline constexpr double hotAverageCelsius = 80;

// Never fails; always holds the heat level among the observations and the surroundings
// among the unknowns.
Diagnosis diagnose(const SystemSnapshot& snapshot);

} // namespace orvane::ThermalDiagnosis
