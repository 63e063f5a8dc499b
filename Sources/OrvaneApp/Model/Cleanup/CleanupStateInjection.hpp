#pragma once

#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"

#include <utility>

namespace orvane {

// Writes the Clean up area's fields directly, as if a decider had built and judged the list
// and removals had run:
// tests and the screen renders show lists other than this computer's. Screens never use it;
// they read the area and call its operations.
class CleanupStateInjection {
public:
    explicit CleanupStateInjection(CleanupModel& area) : area_(area) {}

    void setProposals(std::vector<CleanupProposal> value) {
        area_.mutateProposals(
            [&value](std::vector<CleanupProposal>& proposals) { proposals = std::move(value); });
    }
    template <typename Change> void mutateProposals(Change&& change) {
        area_.mutateProposals(std::forward<Change>(change));
    }
    void setProposalsLoading(bool value) { area_.setProposalsLoading(value); }
    void setProtectedFoldersLoading(bool value) { area_.setProtectedFoldersLoading(value); }
    void setCleanupTab(int value) { area_.setCleanupTab(value); }
    void setDecidingModel(const std::optional<std::string>& value) {
        area_.setDecidingModel(value);
    }
    void setModelJudged(std::int64_t value) { area_.setModelJudged(value); }
    void setStopRequested(const std::set<std::int32_t>& value) { area_.setStopRequested(value); }
    void setBlockerCheck(std::int64_t value) { area_.setBlockerCheck(value); }
    void setRunningNative(std::optional<NativeCommandID> value) { area_.setRunningNative(value); }
    void setToolReclaim(const ToolEstimates& value) { area_.setToolReclaim(value); }
    void setPackageDownloads(std::optional<PackageDownloads::Files> value) {
        area_.setPackageDownloads(value);
    }
    void setPackageDownloadsMeasured(bool value) { area_.setPackageDownloadsMeasured(value); }
    void setCleaningPackageDownloads(bool value) { area_.setCleaningPackageDownloads(value); }
    void setModelToJudge(std::int64_t value) { area_.setModelToJudge(value); }
    void setModelTask(const std::optional<TaskHandle>& value) { area_.setModelTask(value); }
    void setModelNotice(const std::optional<std::string>& value) { area_.setModelNotice(value); }
    void setSelected(const std::set<std::string>& value) { area_.setSelected(value); }
    void setIndividuallyConfirmed(const std::set<std::string>& value) {
        area_.setIndividuallyConfirmed(value);
    }
    template <typename Change> void mutateRemovalQueue(Change&& change) {
        area_.mutateRemovalQueue(std::forward<Change>(change));
    }
    void setRemoving(const std::set<std::string>& value) { area_.setRemoving(value); }
    template <typename Change> void mutateRemovedPaths(Change&& change) {
        area_.mutateRemovedPaths(std::forward<Change>(change));
    }
    void setRemovedPaths(const std::set<std::string>& value) { area_.setRemovedPaths(value); }
    void setRemovedIDs(const std::set<std::string>& value) { area_.setRemovedIDs(value); }
    template <typename Change> void mutateRemovingPaths(Change&& change) {
        area_.mutateRemovingPaths(std::forward<Change>(change));
    }
    template <typename Change> void mutateRowProblems(Change&& change) {
        area_.mutateRowProblems(std::forward<Change>(change));
    }
    template <typename Change> void mutatePathRemovalQueue(Change&& change) {
        area_.mutatePathRemovalQueue(std::forward<Change>(change));
    }

private:
    CleanupModel& area_;
};

inline CleanupStateInjection inject(CleanupModel& area) {
    return CleanupStateInjection(area);
}

} // namespace orvane
