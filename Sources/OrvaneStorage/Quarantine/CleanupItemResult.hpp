#pragma once

#include "OrvaneStorage/Quarantine/CleanupOutcome.hpp"

#include <cstdint>
#include <string>

namespace orvane {

// One target's result.
struct CleanupItemResult {
    std::string targetID;
    std::string path;
    CleanupOutcome outcome;
    // The target's allocated size when quarantined or deleted, otherwise 0.
    std::int64_t bytes = 0;

    friend bool operator==(const CleanupItemResult&, const CleanupItemResult&) = default;
};

} // namespace orvane
