// The Clean up list's services, ticks and the screen's tab; building the list lives in
// CleanupList.cpp, who decides in CleanupDecider.cpp, and the model's passes in
// CleanupJudging.cpp and CleanupModelCandidates.cpp.

#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"

#include "OrvaneApp/Model/Cleanup/JudgingRun.hpp"

#include <utility>

namespace orvane {

namespace {

// How an unset date of the area reads ("distant past").
constexpr Date distantPast{-62'135'596'800.0};

} // namespace

CleanupModel::CleanupModel(Parts parts, Surroundings surroundings)
    : home_(std::move(parts.home)), clock_(parts.clock), assistant_(parts.assistant),
      apps_(parts.apps), surroundings_(std::move(surroundings)) {
    proposalsBuiltAt_ = distantPast;
}

CleanupModel::~CleanupModel() = default;

void CleanupModel::open(std::shared_ptr<StorageService> service,
                        std::shared_ptr<ModelVerdictStore> verdicts) {
    service_ = std::move(service);
    verdicts_ = std::move(verdicts);
}

void CleanupModel::setWorkPool(QThreadPool* pool) {
    pool_ = pool;
}

// A set of separate files is gone only by its id; anything else also when it or a folder of it
// was moved away.
std::vector<const CleanupProposal*> CleanupModel::visibleProposals() const {
    std::vector<const CleanupProposal*> visible;
    visible.reserve(proposals_.size());
    for (const CleanupProposal& proposal : proposals_) {
        if (!surroundings_.movedAway(proposal)) {
            visible.push_back(&proposal);
        }
    }
    return visible;
}

void CleanupModel::selectRecommended() {
    std::set<std::string> recommended;
    for (const CleanupProposal* proposal : visibleProposals()) {
        if (proposal->autoSelectable && !proposal->containsOtherProposals) {
            recommended.insert(proposal->id);
        }
    }
    mutateSelected(
        [&recommended](std::set<std::string>& ticked) { ticked = std::move(recommended); });
}

std::vector<CleanupProposal> CleanupModel::selectedProposals() const {
    std::vector<CleanupProposal> chosen;
    for (const auto& proposal : proposals_) {
        if (selected_.contains(proposal.id)) {
            chosen.push_back(proposal);
        }
    }
    return chosen;
}

void CleanupModel::forgetTicks(const std::vector<std::string>& ids) {
    mutateSelected([&ids](std::set<std::string>& ticked) {
        for (const std::string& id : ids) {
            ticked.erase(id);
        }
    });
    mutateIndividuallyConfirmed([&ids](std::set<std::string>& confirmed) {
        for (const std::string& id : ids) {
            confirmed.erase(id);
        }
    });
}

void CleanupModel::showTab(int tab) {
    setCleanupTab(tab);
}

void CleanupModel::refreshFullyNext() {
    setForceNextProposalRefresh(true);
}

void CleanupModel::clearList() {
    mutateProposals([](std::vector<CleanupProposal>& list) { list.clear(); });
    mutateSelected([](std::set<std::string>& ticked) { ticked.clear(); });
}

} // namespace orvane
