#pragma once

#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/Rules/Classification.hpp"
#include "OrvaneStorage/Safety/ActionTarget.hpp"

#include <cstdint>

namespace orvane {

// An item that passed every safety check at the moment it was checked.
struct ValidatedTarget {
    ActionTarget target;
    // The path's classification at validation time, its risk replaced by `effectiveRisk`.
    Classification classification;
    RiskLevel effectiveRisk = RiskLevel::protected_;
    std::int64_t allocatedSize = 0;

    friend bool operator==(const ValidatedTarget&, const ValidatedTarget&) = default;
};

} // namespace orvane
