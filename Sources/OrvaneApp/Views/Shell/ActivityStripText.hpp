#pragma once
// The running-jobs strip that floats over every screen: which job it tells of (an archive job
// before a compression job before any other storage action), its title, detail and progress,
// and where the strip sits in the area it floats over.

#include "OrvaneApp/Model/Jobs/ArchiveState.hpp"
#include "OrvaneApp/Model/Jobs/CompressState.hpp"

#include <QRect>
#include <QSize>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

enum class StripJob { archive, compression, activity };

struct StripContent {
    StripJob job;
    std::string title;
    std::optional<std::string> detail;
    // From 0 to 1; none draws no bar.
    std::optional<double> fraction;

    friend bool operator==(const StripContent&, const StripContent&) = default;
};

// What the strip shows, or nothing when no job runs. `waiting` is the number of removals
// queued behind the running action.
std::optional<StripContent> activityStrip(const ArchiveState& archive,
                                          const CompressState& compress,
                                          const std::optional<std::string>& activity,
                                          std::size_t waiting);

// The archive card's detail by phase.
std::optional<std::string> archiveDetail(const ArchiveState& archive);

// The present parts joined with " · "; nothing when none is present.
std::optional<std::string> joined(const std::vector<std::optional<std::string>>& parts);

// The strip's rectangle in an area of `area`: its preferred size, at most 520 wide and never
// wider than the area less its side margins, centred, 14 above the bottom edge.
inline constexpr int stripMaxWidth = 520;
inline constexpr int stripBottomMargin = 14;
inline constexpr int stripSideMargin = 14;
QRect stripPlacement(const QSize& area, const QSize& preferred);

} // namespace orvane
