// Scans started from the application: one at a time, with live progress, a history record
// of the result and the sentence shown under the scan controls; and the walks that read again
// what a scan could not, or what changes too often to be watched.

#include "OrvaneApp/Model/Index/DuplicateBox.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Index/OnDemandRoots.hpp"
#include "OrvaneApp/Model/Index/ScanSummaryText.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/ProgressMailbox.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"
#include "OrvaneStorage/Archive/ScannedLeftovers.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "Platform/PlaceMap.hpp"

#include <exception>
#include <map>
#include <utility>

namespace orvane {

void IndexModel::startScan(ScanKind kind) {
    if (scanning_ || !scanner_ || !service_ || !executor_) {
        return;
    }
    const TaskHandle task;
    setScanning(true);
    setScanKind(kind);
    setProgress(ScanProgress{});
    setScanMessage(std::nullopt);
    setScanTask(task);
    scanCancel_.hold(task);

    auto graph = hooks_.graph();
    std::vector<std::string> excluded = hooks_.scanExclusions();

    // The common ending of every scan, once the area is known to exist.
    auto endScan = [this](std::optional<std::string> message) {
        if (message) {
            setScanMessage(message);
        }
        setScanning(false);
        Q_EMIT scanEnded();
    };

    // The newest report reaches the state once per turn of the GUI thread.
    const ProgressMailbox<ScanProgress> progress(
        this, [this](const ScanProgress& report) { setProgress(report); });

    runThenApply(
        this,
        [scanner = scanner_, kind, home = home_, excluded = std::move(excluded),
         stop = task.token(), progress] {
            return scanner->scan(kind, home, StorageLimits::minIndexedFileSize, excluded, stop,
                                 [&progress](ScanProgress report) { progress.put(report); });
        },
        [this, endScan, graph, service = service_, executor = executor_](ScanSummary summary) {
            setLastSummary(summary);
            duplicateBox_->store(std::nullopt);
            if (summary.cancelled) {
                endScan(ScanSummaryText::cancelled());
                return;
            }
            // The scan is shown finished as soon as its rows are committed; the history
            // record follows on its own (its reads may wait for the indexes the scan's commit
            // left building), and its failures change nothing shown. Before it, what
            // interrupted archives left hidden where the walk went is put back (or named),
            // and the sentence under the controls tells it.
            runThenApply(
                this,
                [summary, graph, service, executor, scanner = scanner_, now = clock_.now()] {
                    auto putBack = ZrkArchive::clearScannedLeftovers(
                                       *scanner, StorageLimits::minIndexedFileSize)
                                       .sentences();
                    const bool snapshotsPresent = !service->snapshotReport().snapshots.empty();
                    std::vector<CleanupProposal> proposals;
                    try {
                        proposals = service->planner().proposals(
                            graph.get(), StorageLimits::minIndexedFileSize, true, snapshotsPresent,
                            StorageLimits::historyProposalLimit, {});
                    } catch (const std::exception&) {
                    }
                    const std::int64_t quarantined = executor->quarantinedBytes();
                    try {
                        service->history().recordSnapshot(summary,
                                                          StorageLimits::historyMinEntryBytes,
                                                          StorageLimits::historyMaxEntries,
                                                          proposals, graph.get(), quarantined, now);
                    } catch (const std::exception&) {
                    }
                    return putBack;
                },
                [this, summary](const std::vector<std::string>& putBack) {
                    if (!putBack.empty() && !scanning_) {
                        setScanMessage(ScanSummaryText::finished(summary, putBack));
                        Q_EMIT leftoversPutBack();
                    }
                },
                warnOfFailedWork, pool_);
            endScan(ScanSummaryText::finished(summary));
        },
        [endScan](const std::string& message) { endScan(ScanSummaryText::failed(message)); },
        pool_);
}

void IndexModel::retryUnreadableFolders() {
    if (!scanner_ || retryingUnreadable_ || !FullDiskAccess::isGranted(home_)) {
        return;
    }
    setRetryingUnreadable(true);
    runThenApply(
        this,
        [scanner = scanner_]() -> std::int64_t {
            try {
                return scanner->retryUnreadable(StorageLimits::minIndexedFileSize,
                                                [] { return false; });
            } catch (const std::exception&) {
                return 0;
            }
        },
        [this](std::int64_t readNow) {
            setRetryingUnreadable(false);
            if (readNow > 0) {
                Q_EMIT unreadableFoldersRead();
            }
        },
        warnOfFailedWork, pool_);
}

void IndexModel::remeasureOnDemandRoots() {
    if (!scanner_ || !index_ || scanning_ || remeasuring_) {
        return;
    }
    const Date now = clock_.now();
    if (lastRemeasure_ &&
        now.secondsSince(*lastRemeasure_) < StorageLimits::onDemandRemeasureSeconds) {
        return;
    }
    lastRemeasure_ = now;
    remeasuring_ = true;
    runThenApply(
        this,
        [index = index_, scanner = scanner_, home = home_,
         onDemand = ScanLocations::onDemandRoots(platform::PlaceMap::forHome(home_))] {
            // Each root keeps the kind of the scan that recorded it.
            std::map<ScanKind, std::vector<std::string>> byKind;
            for (const auto& root : index->roots()) {
                if (isOnDemandRoot(root.path, onDemand, home)) {
                    byKind[root.kind].push_back(root.path);
                }
            }
            for (auto& [kind, roots] : byKind) {
                scanner->scanSync({.kind = kind,
                                   .roots = std::move(roots),
                                   .minIndexedFileSize = StorageLimits::minIndexedFileSize});
            }
            return !byKind.empty();
        },
        [this](bool walked) {
            remeasuring_ = false;
            if (walked) {
                Q_EMIT onDemandRootsWalked();
            }
        },
        [this](const std::string& message) {
            remeasuring_ = false;
            warnOfFailedWork(message);
        },
        pool_);
}

void IndexModel::productRemovalStarted() {
    heldScanner_ = scanner_;
    scanner_.reset();
    if (scanTask_) {
        scanTask_->cancel();
    }
}

void IndexModel::productRemovalRefused() {
    scanner_ = std::move(heldScanner_);
    heldScanner_.reset();
}

} // namespace orvane
