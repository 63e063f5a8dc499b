#pragma once

#include <cstdint>

// In the application's own namespace: the planner has a totals type of the same name.
namespace orvane::app {

// The clean-up figures the disk bar, the Clean up screen and the sidebar show alike, over the
// visible proposals. Not the planner's totals: "your call" counts what a language model offers.
struct CleanupTotals {
    // Estimated reclaimable bytes and number of the proposals selected automatically.
    std::int64_t recommended = 0;
    std::int64_t recommendedCount = 0;
    // The same for those not selected automatically that a language model offers to remove.
    std::int64_t yourCall = 0;
    std::int64_t yourCallCount = 0;
    // Every visible proposal, folders of other proposals included.
    std::int64_t everythingCount = 0;
    // Whether the storage overview has scan data.
    bool scanned = false;

    friend bool operator==(const CleanupTotals&, const CleanupTotals&) = default;
};

} // namespace orvane::app
