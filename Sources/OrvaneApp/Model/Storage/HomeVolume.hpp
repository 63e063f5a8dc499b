#pragma once
// Which mounted volume holds the home folder, and what cleaning up frees there. With a
// separate /home (an option of Debian's guided partitioning) the home and every candidate in
// it lie on that volume, not on the start-up one: each candidate counts on the volume that
// holds it.

#include "OrvaneApp/Model/Cleanup/CleanupTotals.hpp"
#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

class AppModel;
struct CleanupProposal;

// The model's cleanup totals over the visible proposals that `counts` accepts (all of them
// without one). The one rule of the totals: recommended and "your call" bytes and counts, a
// folder that holds other proposals left out so that no byte counts twice.
app::CleanupTotals cleanupTotalsWhere(const AppModel& model,
                                      const std::function<bool(const CleanupProposal&)>& counts);

// The volume of `volumes` whose mount point is `path` or the nearest folder above it; none
// when no volume holds it (or `path` is not absolute).
std::optional<VolumeInfo> volumeHolding(const std::vector<VolumeInfo>& volumes,
                                        std::string_view path);

// The volume of the model's latest snapshot that holds the home folder; the start-up volume
// when none is known to hold it.
std::optional<VolumeInfo> homeVolume(AppModel& model);

// The model's cleanup totals counting only the candidates on `volume`.
app::CleanupTotals cleanupTotalsOn(const AppModel& model, const VolumeInfo& volume);

// The totals on the home's volume; every candidate's while no volume is known.
app::CleanupTotals homeCleanupTotals(AppModel& model);

} // namespace orvane
