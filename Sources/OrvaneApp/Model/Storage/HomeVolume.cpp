/*
 * Adds up what the visible cleanup proposals would free, in total or for one mounted volume. The
 * per-volume totals run the same summing loop with a filter that looks up the volume of each
 * proposal's path, so both follow one rule. The home's totals first look for the home's volume in
 * the latest snapshot and use the unfiltered sum when there is none.
 */
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"

#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

namespace orvane {

app::CleanupTotals cleanupTotalsWhere(const AppModel& model,
                                      const std::function<bool(const CleanupProposal&)>& counts) {
    app::CleanupTotals totals;
    const auto& overview = model.index().overview();
    totals.scanned = overview && overview->hasScanData;
    const std::vector<const CleanupProposal*> visible = model.cleanup().visibleProposals();
    // Taken before the loop leaves anything out, so it can exceed the two counts below added
    // together, also when a filter is given.
    totals.everythingCount = static_cast<std::int64_t>(visible.size());
    for (const CleanupProposal* proposal : visible) {
        // A folder that holds other proposals would count their bytes twice.
        if (proposal->containsOtherProposals || (counts && !counts(*proposal))) {
            continue;
        }
        // The two branches exclude each other, so a proposal's bytes enter one sum at most; a
        // proposal that meets neither test stays out of both.
        if (proposal->autoSelectable) {
            totals.recommended += proposal->size.estimatedReclaimable;
            ++totals.recommendedCount;
        } else if (proposal->modelOffers == true) {
            totals.yourCall += proposal->size.estimatedReclaimable;
            ++totals.yourCallCount;
        }
    }
    return totals;
}

std::optional<VolumeInfo> volumeHolding(const std::vector<VolumeInfo>& volumes,
                                        std::string_view path) {
    const auto normal = PathUtil::normalize(path);
    if (!normal) {
        return std::nullopt;
    }
    const VolumeInfo* nearest = nullptr;
    std::size_t nearestLength = 0;
    for (const VolumeInfo& volume : volumes) {
        const auto mountPoint = PathUtil::normalize(volume.mountPoint);
        // The longest mount point wins: with "/" and "/home" mounted, "/home/ana/x" lies in both,
        // and length 5 beats length 1. On equal lengths the earlier entry stays.
        if (mountPoint && PathUtil::isSameOrInside(*normal, *mountPoint) &&
            (nearest == nullptr || mountPoint->size() > nearestLength)) {
            nearest = &volume;
            nearestLength = mountPoint->size();
        }
    }
    return nearest != nullptr ? std::optional<VolumeInfo>(*nearest) : std::nullopt;
}

std::optional<VolumeInfo> homeVolume(AppModel& model) {
    const auto& disk = model.live().snapshot().disk;
    if (auto holding = volumeHolding(disk.volumes, model.removalPolicy().home())) {
        return holding;
    }
    return disk.root();
}

app::CleanupTotals cleanupTotalsOn(const AppModel& model, const VolumeInfo& volume) {
    const auto& volumes = model.live().snapshot().disk.volumes;
    return cleanupTotalsWhere(model, [&](const CleanupProposal& proposal) {
        // A proposal that no volume holds is left out of the totals of every volume.
        const auto holding = volumeHolding(volumes, proposal.path);
        return holding && holding->mountPoint == volume.mountPoint;
    });
}

app::CleanupTotals homeCleanupTotals(AppModel& model) {
    const auto volume = homeVolume(model);
    return volume ? cleanupTotalsOn(model, *volume) : cleanupTotalsWhere(model, {});
}

} // namespace orvane
