#pragma once

#include "OrvaneStorage/Model/RecoveredSpace.hpp"
#include "OrvaneStorage/Quarantine/CleanupItemResult.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The result of one quarantine call.
struct CleanupBatchResult {
    // Also when nothing was moved.
    std::string batchID;
    // One per target, in the order of the targets.
    std::vector<CleanupItemResult> results;
    std::int64_t quarantinedBytes = 0;
    // Free space of the quarantine's volume before and after the call.
    std::optional<RecoveredSpace> recovered;
    // The emergency stop skipped at least one target.
    bool stoppedEarly = false;
    // One sentence for the user.
    std::string summary;

    friend bool operator==(const CleanupBatchResult&, const CleanupBatchResult&) = default;
};

} // namespace orvane
