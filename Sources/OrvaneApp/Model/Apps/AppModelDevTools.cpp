// Developer-tool cleanups: estimates of what each installed tool's own cleanup would free,
// and one confirmed run at a time. The runner finds each tool in fixed folders and runs it
// with a fixed argument vector, never through a shell; it checks the confirmation and
// audits the run itself.

#include "OrvaneApp/Model/ActionGate.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/AppModelServices.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/OutcomeLog.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"

#include <memory>
#include <utility>

namespace orvane {

void AppModel::measureToolCleanups(bool force) {
    if (!storage_.native || (!force && !storage_.toolReclaim.empty())) {
        return;
    }
    if (storage_.toolReclaimLoading) {
        if (force) {
            clock_.schedule(measurementRetry, this, [this] { measureToolCleanups(true); });
        }
        return;
    }
    mutateStorage([](StorageState& state) { state.toolReclaimLoading = true; });
    std::vector<NativeCommandID> available;
    for (const auto id : allNativeCommandIDs) {
        if (storage_.native->isAvailable(id)) {
            available.push_back(id);
        }
    }
    if (available.empty()) {
        // Still ends on a later turn, as a measurement does.
        runThenApply(
            this, [] {},
            [this] {
                mutateStorage([](StorageState& state) { state.toolReclaimLoading = false; });
            },
            warnOfFailedWork, storagePool_);
        return;
    }
    // Every estimate runs on its own; each lands as it comes, and the last one ends the
    // measurement.
    auto outstanding = std::make_shared<std::size_t>(available.size());
    auto landed = [this, outstanding](NativeCommandID id, std::optional<ToolReclaim> estimate) {
        mutateStorage([&](StorageState& state) {
            state.toolReclaim[id] = std::move(estimate);
            if (--*outstanding == 0) {
                state.toolReclaimLoading = false;
            }
        });
    };
    for (const auto id : available) {
        runThenApply(
            this,
            [runner = storage_.native, id, home = services_.home] {
                return runner->reclaimable(id, home);
            },
            [landed, id](std::optional<ToolReclaim> estimate) { landed(id, std::move(estimate)); },
            [landed, id](const std::string&) { landed(id, std::nullopt); }, storagePool_);
    }
}

void AppModel::runNativeCommand(NativeCommandID id) {
    if (!storage_.native) {
        return;
    }
    const std::string title = NativeCommand::of(id).title;
    // A confirmed command is never dropped in silence: while another action runs it is
    // refused with the sentence every refused action gets.
    if (!actionGate_->notBusy(title)) {
        return;
    }
    const UserAuthorization authorization(NativeCommandRunner::scope(id), false, clock_.now());
    mutateStorage([&](StorageState& state) { state.runningNative = id; });
    actionGate_->begin("Running " + title);
    const auto finish = [this] {
        actionGate_->finish();
        measureToolCleanups(true);
        refreshStorage(true);
    };
    runThenApply(
        this,
        [runner = storage_.native, id, authorization] { return runner->run(id, authorization); },
        [this, title, finish](NativeCommandResult result) {
            mutateStorage([](StorageState& state) { state.runningNative.reset(); });
            std::vector<std::string> details;
            if (!result.outputTail.empty()) {
                details.push_back(result.outputTail);
            }
            outcomes_->tellOutcome(ActionArea::cleanup,
                                   RemovalText::toolRun(title, result.exitStatus, result.recovered),
                                   std::move(details), result.exitStatus != 0);
            finish();
        },
        [this, finish](const std::string& error) {
            mutateStorage([](StorageState& state) { state.runningNative.reset(); });
            outcomes_->tellProblem(ActionArea::cleanup, "Could not run the command: " + error);
            finish();
        },
        storagePool_);
}

} // namespace orvane
