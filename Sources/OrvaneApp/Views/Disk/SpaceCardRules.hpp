#pragma once
// The figures of the Disk screen's space card: the largest categories of the last scan, the
// rest of the used space, the free space of the live sample, and what the offered clean-up
// proposals would free of each.

#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Service/CategoryTotal.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

struct SpaceCardFigures {
    struct Shown {
        DataCategory category = DataCategory::unknown;
        std::int64_t bytes = 0;
        // At most `bytes`.
        std::int64_t canGo = 0;

        friend bool operator==(const Shown&, const Shown&) = default;
    };
    // At most `maxShown`, largest first; entry i takes palette colour i.
    std::vector<Shown> shown;
    std::int64_t used = 0;
    std::int64_t free = 0;
    // Used space outside the shown categories, never below 0.
    std::int64_t rest = 0;
    // At most `rest`.
    std::int64_t restCanGo = 0;
    // Used plus free, at least 1.
    double scale = 1;

    static constexpr std::size_t maxShown = 6;

    friend bool operator==(const SpaceCardFigures&, const SpaceCardFigures&) = default;
};

// Categories above 0 bytes other than `unknown`, by size with a stable sort; proposals count
// when they contain no other proposal and are pre-selectable or offered by the model.
SpaceCardFigures spaceCardFigures(const std::vector<CategoryTotal>& categories,
                                  std::span<const CleanupProposal* const> visibleProposals,
                                  const std::optional<VolumeInfo>& root);

// A bar segment's width for `bytes` in a bar `width` wide: proportional, less the 2 of the
// row's spacing, and never below 2.
double spaceSegmentWidth(double width, std::int64_t bytes, double scale);

} // namespace orvane
