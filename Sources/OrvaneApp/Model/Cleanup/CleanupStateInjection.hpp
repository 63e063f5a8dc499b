#pragma once

#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"

#include <utility>

namespace orvane {

// Writes the Clean up list's fields directly, as if a decider had built and judged it: tests
// and the screen renders show lists other than this computer's. Screens never use it; they
// read the list and call its operations.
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
    void setModelToJudge(std::int64_t value) { area_.setModelToJudge(value); }
    void setModelTask(const std::optional<TaskHandle>& value) { area_.setModelTask(value); }
    void setModelNotice(const std::optional<std::string>& value) { area_.setModelNotice(value); }
    void setSelected(const std::set<std::string>& value) { area_.setSelected(value); }
    void setIndividuallyConfirmed(const std::set<std::string>& value) {
        area_.setIndividuallyConfirmed(value);
    }

private:
    CleanupModel& area_;
};

inline CleanupStateInjection inject(CleanupModel& area) {
    return CleanupStateInjection(area);
}

} // namespace orvane
