/*
 * Turns category totals, clean-up proposals and a volume sample into the numbers behind the space
 * card, and those numbers into segment widths. Categories are filtered, sorted and cut first,
 * because what counts as the rest depends on which of them remain.
 */
#include "OrvaneApp/Views/Disk/SpaceCardRules.hpp"

#include <algorithm>
#include <map>

namespace orvane {

SpaceCardFigures spaceCardFigures(const std::vector<CategoryTotal>& categories,
                                  std::span<const CleanupProposal* const> visibleProposals,
                                  const std::optional<VolumeInfo>& root) {
    std::vector<CategoryTotal> candidates;
    for (const auto& total : categories) {
        if (total.allocatedBytes > 0 && total.category != DataCategory::unknown) {
            candidates.push_back(total);
        }
    }
    // Equal sizes keep their input order, so they do not swap places and colours between calls
    // with the same input. Sorting must come before the cut below.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.allocatedBytes > b.allocatedBytes;
    });
    if (candidates.size() > SpaceCardFigures::maxShown) {
        candidates.resize(SpaceCardFigures::maxShown);
    }

    std::map<DataCategory, std::int64_t> reclaimable;
    // A proposal that contains others is skipped so that their bytes are not counted twice; an
    // unset model offer counts as no.
    for (const CleanupProposal* proposal : visibleProposals) {
        if (!proposal->containsOtherProposals &&
            (proposal->autoSelectable || proposal->modelOffers.value_or(false))) {
            reclaimable[proposal->classification.category] += proposal->size.estimatedReclaimable;
        }
    }

    SpaceCardFigures figures;
    std::int64_t shownBytes = 0;
    for (const auto& total : candidates) {
        const auto found = reclaimable.find(total.category);
        const std::int64_t canGo = found == reclaimable.end() ? 0 : found->second;
        figures.shown.push_back(
            {total.category, total.allocatedBytes, std::min(total.allocatedBytes, canGo)});
        shownBytes += total.allocatedBytes;
    }
    // Collects what can go in categories that were cut or filtered out, since the rest stands for
    // them.
    std::int64_t elsewhere = 0;
    for (const auto& [category, bytes] : reclaimable) {
        const bool isShown =
            std::any_of(candidates.begin(), candidates.end(),
                        [category](const auto& c) { return c.category == category; });
        if (!isShown) {
            elsewhere += bytes;
        }
    }
    if (root) {
        figures.used = static_cast<std::int64_t>(root->usedBytes());
        figures.free = static_cast<std::int64_t>(root->availableBytes);
    }
    // With 500 used, 300 shown and 250 reclaimable elsewhere, the rest is 200 and what can go is
    // capped at 200. Without a volume, both are 0 and the scale is 1, which avoids a division by
    // zero.
    figures.rest = std::max<std::int64_t>(figures.used - shownBytes, 0);
    figures.restCanGo = std::min(figures.rest, elsewhere);
    figures.scale =
        std::max(static_cast<double>(figures.used) + static_cast<double>(figures.free), 1.0);
    return figures;
}

double spaceSegmentWidth(double width, std::int64_t bytes, double scale) {
    return std::max(width * static_cast<double>(bytes) / scale - 2, 2.0);
}

} // namespace orvane
