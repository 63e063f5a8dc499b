// Scans started from the application: one at a time, with live progress, a history record
// of the result and the sentence shown under the scan controls.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/ProgressMailbox.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/ScanSummaryText.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneStorage/Scanner/PrivacyProtectedLocations.hpp"

#include <exception>
#include <utility>

namespace orvane {

void AppModel::startScan(ScanKind kind) {
    if (storage_.scanning || !storage_.scanner || !storage_.service || !storage_.executor) {
        return;
    }
    const TaskHandle task;
    mutateStorage([kind, &task](StorageState& state) {
        state.scanning = true;
        state.scanKind = kind;
        state.progress = ScanProgress{};
        state.scanMessage.reset();
        state.scanTask = task;
    });
    scanCancel_.hold(task);

    auto graph = apps_->graph();
    // Without access to the privacy-protected folders a scan would only meet refusals (or
    // prompts) there, so it leaves them out unless the user let the system ask per folder.
    std::vector<std::string> excluded;
    if (!fullDiskAccessGranted_ && !settings_.askPerFolder) {
        excluded = PrivacyProtectedLocations::paths(services_.home);
    }

    // The common ending of every scan, once the model is known to exist.
    auto endScan = [this](std::optional<std::string> message) {
        if (message) {
            mutateStorage([&message](StorageState& state) { state.scanMessage = *message; });
        }
        mutateStorage([](StorageState& state) {
            state.scanning = false;
            state.forceNextProposalRefresh = true;
        });
        refreshStorage(true);
    };

    // The newest report reaches the state once per turn of the GUI thread.
    const ProgressMailbox<ScanProgress> progress(this, [this](const ScanProgress& report) {
        mutateStorage([&report](StorageState& state) { state.progress = report; });
    });

    runThenApply(
        this,
        [scanner = storage_.scanner, kind, home = services_.home, excluded = std::move(excluded),
         stop = task.token(), progress] {
            return scanner->scan(kind, home, StorageLimits::minIndexedFileSize, excluded, stop,
                                 [&progress](ScanProgress report) { progress.put(report); });
        },
        [this, endScan, graph, service = storage_.service,
         executor = storage_.executor](ScanSummary summary) {
            mutateStorage([&summary](StorageState& state) { state.lastSummary = summary; });
            storage_.duplicateBox->store(std::nullopt);
            if (summary.cancelled) {
                endScan(ScanSummaryText::cancelled());
                return;
            }
            // The history record of the scan; its failures leave the sentence as it is.
            runThenApply(
                this,
                [summary, graph, service, executor, now = clock_.now()] {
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
                },
                [endScan, summary] { endScan(ScanSummaryText::finished(summary)); },
                [endScan, summary](const std::string& message) {
                    warnOfFailedWork(message);
                    endScan(ScanSummaryText::finished(summary));
                },
                storagePool_);
        },
        [endScan](const std::string& message) { endScan(ScanSummaryText::failed(message)); },
        storagePool_);
}

} // namespace orvane
