// Opening the storage side and keeping it in step with the file system: the services
// opened once at start-up, the file-event watcher over the indexed roots and the retry of
// folders a scan could not read.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "OrvaneStorage/Safety/EmergencyStop.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"

#include <exception>
#include <utility>

namespace orvane {

namespace {

// One line per extra rule pack: the accepted ones first, then the refused ones.
std::vector<std::string> rulePackReportLines(const RulePackLoadReport& report) {
    std::vector<std::string> lines;
    for (const auto& id : report.loaded) {
        lines.push_back("Loaded rule pack " + id);
    }
    for (const auto& rejection : report.rejected) {
        lines.push_back("Rejected rule pack " + rejection.file + ": " + rejection.reason);
    }
    return lines;
}

// What the storage side opens before it publishes anything.
struct OpenedStorage {
    // A part that failed to open, or was not reached, stays null here, and startStorage drops the
    // whole struct when it returns early.
    std::shared_ptr<StorageIndex> index;
    std::shared_ptr<const RuleEngine> rules;
    std::shared_ptr<StorageService> service;
    std::shared_ptr<CleanupExecutor> executor;
    std::shared_ptr<ModelVerdictStore> verdicts;
};

} // namespace

// Opens everything into a local OpenedStorage first and publishes only after both try blocks have
// passed. When either throws, the state's index, service and executor stay as they were, and the
// other storage methods find a null pointer and return. After publishing come the recovery, the
// watcher, the first refresh and the retry of unreadable folders, in that order.
void AppModel::startStorage() {
    const std::string& home = services_.home;
    OpenedStorage opened;
    try {
        // The index keeps its own database file; the main database holds the journal.
        opened.index = std::make_shared<StorageIndex>(paths());
    } catch (const std::exception& error) {
        failStorage(error.what());
        return;
    }

    // A refused pack does not stop the start; it only adds a line to the report. The report is
    // published before the second try block, so it can be read even when a later step fails.
    auto [packs, report] = RuleEngine::loadSignedPacks(paths().rulePacks(), std::nullopt, 1);
    mutateStorage(
        [&report](StorageState& state) { state.rulePackReport = rulePackReportLines(report); });
    // This one engine goes to the service, the validator and the state, so browsing and cleanup
    // judge a path by the same rules. It is const because pool threads ask it without a lock.
    opened.rules = std::make_shared<const RuleEngine>(home, std::nullopt, std::move(packs));

    const auto activity = std::make_shared<const SystemProcessActivity>();
    try {
        opened.service =
            std::make_shared<StorageService>(opened.index, opened.rules, activity, timeSeries());
        SafetyValidator::Services validatorServices;
        // The graph is asked for at each call, not now, so the validator sees whatever the box
        // holds by then. Capturing the shared box instead of the model keeps the callback valid
        // for as long as the validator lives.
        validatorServices.ownership = [box = storage_.graphBox] { return box->graph(); };
        const auto validator = std::make_shared<const SafetyValidator>(
            opened.rules, SafetyPolicy(home, std::nullopt, paths().root.string()), activity,
            std::move(validatorServices));
        CleanupExecutor::Options executorOptions;
        executorOptions.clock = clock_.dateClock();
        // The executor works on the main database, not on the index, so the quarantine journal
        // does not depend on the index's own file.
        opened.executor = std::make_shared<CleanupExecutor>(paths(), db(), validator, audit(),
                                                            std::make_shared<EmergencyStop>(),
                                                            std::move(executorOptions));
        opened.verdicts = std::make_shared<ModelVerdictStore>(db(), clock_.dateClock());
    } catch (const std::exception& error) {
        failStorage(error.what());
        return;
    }

    // Nothing below leads to failStorage any more. The parts are published one at a time, so
    // between two steps a later pointer is still null; code that uses one tests that one and does
    // not infer it from another.
    mutateStorage([&](StorageState& state) { state.verdicts = opened.verdicts; });
    refreshSysHelperState();
    mutateStorage([&](StorageState& state) { state.index = opened.index; });
    mutateStorage([&](StorageState& state) {
        state.scanner = std::make_shared<StorageScanner>(opened.index, ScanBackend::bulk);
    });
    mutateStorage([&](StorageState& state) { state.service = opened.service; });
    mutateStorage([&](StorageState& state) { state.rules = opened.rules; });
    mutateStorage([&](StorageState& state) { state.executor = opened.executor; });
    mutateStorage([&](StorageState& state) {
        state.native = std::make_shared<NativeCommandRunner>(audit(), home);
    });

    // This must come before refreshStorage: the refresh lists the committed quarantine items, and
    // interrupted moves have to be settled by then.
    const RecoveryReport recovery = opened.executor->recoverInterrupted();
    // The sum tells whether anything was recovered: 0 completed and 2 rolled back give 2 and
    // publish the report, while four zeros leave state.recovery untouched.
    if (recovery.completed + recovery.rolledBack + recovery.restoreResolved +
            recovery.purgeIncomplete !=
        0) {
        mutateStorage([&recovery](StorageState& state) { state.recovery = recovery; });
    }

    // Only made here, not started. startWatching runs at the end of a refresh, once the overview
    // has been applied.
    mutateStorage([&](StorageState& state) {
        state.watcher = std::make_shared<FSEventsWatcher>(opened.index);
    });
    // Passing true asks for cleanup proposals too; they are made only if the overview then finds
    // scan data.
    refreshStorage(true);
    retryUnreadableFolders();
}

// Sets the message and nothing else. The description stands in the middle of a sentence and is
// followed by a full stop, so "disk full" reads "could not be opened: disk full. Storage scanning
// and cleanup are unavailable".
void AppModel::failStorage(const std::string& description) {
    mutateStorage([&description](StorageState& state) {
        state.initError = "The storage index could not be opened: " + description +
                          ". Storage scanning and cleanup are unavailable in this session.";
    });
}

// At most one retry runs at a time: the flag is tested and set on the GUI thread before the work
// is queued, and cleared when the result is applied. Without access to the protected folders a
// retry would fail on them again, so nothing is started.
void AppModel::retryUnreadableFolders() {
    if (!storage_.scanner || storage_.retryingUnreadable ||
        !FullDiskAccess::isGranted(services_.home)) {
        return;
    }
    mutateStorage([](StorageState& state) { state.retryingUnreadable = true; });
    runThenApply(
        this,
        [scanner = storage_.scanner]() -> std::int64_t {
            // The error becomes 0 here because the failure handler only warns. If it went there
            // instead, retryingUnreadable would stay true and every later retry would return at
            // once.
            try {
                return scanner->retryUnreadable(StorageLimits::minIndexedFileSize,
                                                [] { return false; });
            } catch (const std::exception&) {
                return 0;
            }
        },
        [this](std::int64_t readNow) {
            mutateStorage([](StorageState& state) { state.retryingUnreadable = false; });
            // Zero also stands for a failed retry; in both cases there is nothing new to show, so
            // the cost of a refresh is saved.
            if (readNow > 0) {
                refreshStorage(true);
            }
        },
        warnOfFailedWork, storagePool_);
}

// Called after every applied overview, so the watched paths follow the roots recorded at that
// time. The work holds the index and the watcher by shared pointer and never touches the model, so
// it needs no owner guard and reports nothing back.
void AppModel::startWatching() {
    if (!storage_.watcher || !storage_.index) {
        return;
    }
    // No change handler: events only mark folders dirty in the index, which the next
    // overview counts as pending changes.
    storagePool_->start([index = storage_.index, watcher = storage_.watcher] {
        std::vector<ScanRootRecord> roots;
        // This work is started on the pool directly, without the catch of runThenApply around it,
        // so a read error has to end here.
        try {
            roots = index->roots();
        } catch (const std::exception&) {
            return;
        }
        // Before the first scan there may be no roots; the watcher is then left as it is, and the
        // next applied overview tries again.
        if (roots.empty()) {
            return;
        }
        std::vector<std::string> paths;
        paths.reserve(roots.size());
        for (const auto& root : roots) {
            paths.push_back(root.path);
        }
        watcher->start(paths, StorageLimits::watcherLatencySeconds);
    });
}

} // namespace orvane
