// The quarantine area's opening, its lists and the settling of an interrupted clean-up; the
// user's put-backs and deletions live in QuarantineModelActions.cpp, the system quarantine's
// actions, the helper's installation and the moves to the system quarantine in SystemHelper/.

#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"

#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

QuarantineModel::QuarantineModel(OutcomeLog& outcomes, ActionGate& actionGate,
                                 std::shared_ptr<AuditLog> audit, std::filesystem::path dataFolder,
                                 SystemHelperRoad helper, AppClock& clock,
                                 std::function<const AppSettings&()> settings)
    : outcomes_(outcomes), actionGate_(actionGate), audit_(std::move(audit)),
      dataFolder_(std::move(dataFolder)), helper_(std::move(helper)), clock_(clock),
      settings_(std::move(settings)) {
    systemQuarantine_ =
        SystemData::manifest(helper_.places.systemRoot, SystemData::quarantineRoot());
}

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
    const auto work = ZrkArchive::ArchiveWorkRegister(dataFolder_).sweep();
    RecoveryReport report = executor_->recoverInterrupted();
    for (const auto& sentence : work.sentences()) {
        report.archivesKept.push_back(sentence);
    }
    if (report.completed + report.rolledBack + report.restoreResolved + report.purgeIncomplete !=
            0 ||
        !report.archivesKept.empty()) {
        setRecovery(report);
    }
}

QuarantineTotals QuarantineModel::quarantineTotals() const {
    QuarantineTotals totals;
    totals.foundCount = static_cast<std::int64_t>(foundInQuarantine_.size());
    for (const auto& item : foundInQuarantine_) {
        totals.foundBytes += std::max<std::int64_t>(item.allocatedSize, 0);
    }
    totals.count = static_cast<std::int64_t>(quarantine_.size() + systemQuarantine_.size()) +
                   totals.foundCount;
    // `quarantineBytes` holds what emptying the user quarantine frees, found items included.
    totals.bytes = quarantineBytes_;
    for (const auto& entry : systemQuarantine_) {
        totals.bytes += entry.bytes;
    }
    return totals;
}

void QuarantineModel::showLists(QuarantineLists lists) {
    setQuarantine(std::move(lists.items));
    setFoundInQuarantine(std::move(lists.found));
    setQuarantineBytes(lists.bytes);
    setExpired(std::move(lists.expired));
}

} // namespace orvane
