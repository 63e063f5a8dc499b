/*
 * Wires the jobs area to its collaborators, lets the work pool be replaced and clears outcomes the
 * user has read.
 */
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"

#include "OrvaneStorage/Safety/SafetyPolicy.hpp"

#include <utility>

namespace orvane {

// The policy callback is only stored here, not called, so the policy need not be made yet.
JobsModel::JobsModel(std::shared_ptr<AuditLog> audit, OutcomeLog& outcomes, std::string home,
                     std::filesystem::path dataFolder, AppClock& clock,
                     std::function<const SafetyPolicy&()> removalPolicy)
    : audit_(std::move(audit)), outcomes_(outcomes), home_(std::move(home)),
      dataFolder_(std::move(dataFolder)), clock_(clock), removalPolicy_(std::move(removalPolicy)) {}

JobsModel::~JobsModel() = default;

void JobsModel::setWorkPool(QThreadPool* pool) {
    pool_ = pool;
}

void JobsModel::dismissArchiveOutcome() {
    // Clears only the sentence and its details; the job's other fields stay as they are.
    mutateArchiveJob([](ArchiveState& job) {
        job.message.reset();
        job.details.clear();
    });
}

void JobsModel::dismissCompressionOutcome() {
    mutateCompressionJob([](CompressState& job) {
        job.message.reset();
        job.details.clear();
    });
}

} // namespace orvane
