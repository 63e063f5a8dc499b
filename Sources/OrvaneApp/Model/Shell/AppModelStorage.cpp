// Opening the storage side and keeping it in step with the file system: the services
// opened once at start-up and the file-event watcher over the indexed roots.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Apps/GraphBox.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Index/OnDemandRoots.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/EmergencyStop.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"
#include "OrvaneStorage/Scanner/PrivacyProtectedLocations.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"
#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"
#include "Platform/PlaceMap.hpp"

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
    std::shared_ptr<StorageIndex> index;
    std::shared_ptr<const RuleEngine> rules;
    std::shared_ptr<StorageService> service;
    std::shared_ptr<CleanupExecutor> executor;
    std::shared_ptr<ModelVerdictStore> verdicts;
};

} // namespace

void AppModel::startStorage() {
    // Every store of the storage side lives in the data folder, and opening one makes it anew.
    if (storage_.dataRemoved) {
        return;
    }
    const std::string& home = services_.home;
    // Without the main database this session's journal is an empty one in memory, which must
    // not pass for an empty quarantine.
    if (services_.startupError && services_.db->path() == ":memory:") {
        quarantine_->journalUnread(paths().quarantine().string());
    }
    jobs_->loadCompressionDeclines();
    auto [packs, report] = RuleEngine::loadSignedPacks(paths().rulePacks(), std::nullopt, 1);
    mutateStorage(
        [&report](StorageServices& state) { state.rulePackReport = rulePackReportLines(report); });
    OpenedStorage opened;
    opened.rules = std::make_shared<const RuleEngine>(home, std::nullopt, std::move(packs));

    // The quarantine and its journal live in the main database and the data folder, never in
    // the index: a damaged index must not keep the user from putting items back.
    const auto activity = std::make_shared<const SystemProcessActivity>();
    try {
        SafetyValidator::Services validatorServices;
        validatorServices.ownership = [box = apps_->graphBox()] { return box->graph(); };
        const auto validator = std::make_shared<const SafetyValidator>(
            opened.rules, SafetyPolicy(home, std::nullopt, paths().root.string()), activity,
            std::move(validatorServices));
        CleanupExecutor::Options executorOptions;
        executorOptions.clock = clock_.dateClock();
        opened.executor = std::make_shared<CleanupExecutor>(paths(), db(), validator, audit(),
                                                            std::make_shared<EmergencyStop>(),
                                                            std::move(executorOptions));
        opened.verdicts = std::make_shared<ModelVerdictStore>(db(), clock_.dateClock());
    } catch (const std::exception& error) {
        failStorage(error.what());
        return;
    }
    try {
        // The index keeps its own database file.
        opened.index = std::make_shared<StorageIndex>(paths());
        opened.service =
            std::make_shared<StorageService>(opened.index, opened.rules, activity, timeSeries());
    } catch (const std::exception& error) {
        failStorage(error.what());
        openQuarantineOnly(opened.executor);
        return;
    }

    mutateStorage([&](StorageServices& state) { state.verdicts = opened.verdicts; });
    quarantine_->refreshSysHelperState();
    mutateStorage([&](StorageServices& state) { state.index = opened.index; });
    const auto scanner = std::make_shared<StorageScanner>(opened.index, ScanBackend::bulk);
    mutateStorage([&](StorageServices& state) { state.scanner = scanner; });
    mutateStorage([&](StorageServices& state) { state.service = opened.service; });
    apps_->open(opened.index, opened.service);
    cleanup_->open(opened.service, opened.verdicts);
    mutateStorage([&](StorageServices& state) { state.rules = opened.rules; });
    mutateStorage([&](StorageServices& state) { state.executor = opened.executor; });
    quarantine_->open(opened.executor);
    index_->open(opened.index, scanner, opened.service, opened.rules, opened.executor);
    mutateStorage([&](StorageServices& state) {
        state.native = std::make_shared<NativeCommandRunner>(audit(), home);
    });
    quarantine_->recoverInterrupted();
    mutateStorage([&](StorageServices& state) {
        state.watcher = std::make_shared<FileEventWatcher>(opened.index);
    });
    refreshStorage(true);
    index_->retryUnreadableFolders();
}

void AppModel::openQuarantineOnly(std::shared_ptr<CleanupExecutor> executor) {
    mutateStorage([&executor](StorageServices& state) { state.executor = executor; });
    quarantine_->open(std::move(executor));
    quarantine_->recoverInterrupted();
    refreshStorage(false);
}

void AppModel::failStorage(const std::string& description) {
    mutateStorage([&description](StorageServices& state) {
        state.initError = "The storage index could not be opened: " + description +
                          ". Storage scanning and cleanup are unavailable in this session.";
    });
}

std::vector<std::string> AppModel::scanExclusions() const {
    if (!fullDiskAccessGranted_ && !settings_.askPerFolder) {
        return PrivacyProtectedLocations::paths(services_.home);
    }
    return {};
}

void AppModel::startWatching() {
    if (!storage_.watcher || !storage_.index) {
        return;
    }
    // No change handler: events only mark folders dirty in the index, which the next
    // overview counts as pending changes. The temporary folders and caches are left out:
    // a busy machine changes them all the time, and they are walked again on demand.
    storagePool_->start(
        [index = storage_.index, watcher = storage_.watcher, home = services_.home,
         onDemand = ScanLocations::onDemandRoots(platform::PlaceMap::forHome(services_.home))] {
            std::vector<ScanRootRecord> roots;
            try {
                roots = index->roots();
            } catch (const std::exception&) {
                return;
            }
            if (roots.empty()) {
                return;
            }
            std::vector<std::string> paths;
            paths.reserve(roots.size());
            for (const auto& root : roots) {
                if (!isOnDemandRoot(root.path, onDemand, home)) {
                    paths.push_back(root.path);
                }
            }
            // Every refresh asks again; an unchanged watch keeps running without a gap.
            if (!watcher->isWatching(paths)) {
                watcher->start(paths, StorageLimits::watcherLatencySeconds);
            }
        });
}

} // namespace orvane
