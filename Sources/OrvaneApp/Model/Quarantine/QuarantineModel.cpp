// The quarantine area's opening, its lists and the settling of an interrupted clean-up; the
// user's put-backs and deletions live in QuarantineModelActions.cpp.

#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"

#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"

#include <utility>

namespace orvane {

QuarantineModel::QuarantineModel(OutcomeLog& outcomes, ActionGate& actionGate,
                                 std::filesystem::path dataFolder, AppClock& clock)
    : outcomes_(outcomes), actionGate_(actionGate), dataFolder_(std::move(dataFolder)),
      clock_(clock) {}

QuarantineModel::~QuarantineModel() = default;

void QuarantineModel::setWorkPool(QThreadPool* pool) {
    pool_ = pool;
}

void QuarantineModel::open(std::shared_ptr<CleanupExecutor> executor) {
    executor_ = std::move(executor);
}

void QuarantineModel::journalUnread(std::string folder) {
    setQuarantineUnreadFolder(std::move(folder));
}

void QuarantineModel::recoverInterrupted() {
    // What killed archive runs left in the folders they noted goes with the rest.
    ZrkArchive::ArchiveWorkRegister(dataFolder_).sweep();
    const RecoveryReport report = executor_->recoverInterrupted();
    if (report.completed + report.rolledBack + report.restoreResolved + report.purgeIncomplete !=
        0) {
        setRecovery(report);
    }
}

void QuarantineModel::showLists(QuarantineLists lists) {
    setQuarantine(std::move(lists.items));
    setFoundInQuarantine(std::move(lists.found));
    setQuarantineBytes(lists.bytes);
    setExpired(std::move(lists.expired));
}

} // namespace orvane
