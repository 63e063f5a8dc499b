// Developer-tool cleanups: estimates of what each installed tool's own cleanup would free,
// and one confirmed run at a time. The runner finds each tool in fixed folders and runs it
// with a fixed argument vector, never through a shell; it checks the confirmation and
// audits the run itself.

#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"

#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"

#include <memory>
#include <utility>

namespace orvane {

CleanupTools::CleanupTools(Parts parts, Surroundings surroundings)
    : home_(std::move(parts.home)), systemRoot_(std::move(parts.systemRoot)), clock_(parts.clock),
      outcomes_(parts.outcomes), actionGate_(parts.actionGate), audit_(std::move(parts.audit)),
      surroundings_(std::move(surroundings)) {}

CleanupTools::~CleanupTools() = default;

void CleanupTools::setWorkPool(QThreadPool* pool) {
    pool_ = pool;
}

void CleanupTools::measureToolCleanups(bool force) {
    const std::shared_ptr<NativeCommandRunner> runner = surroundings_.toolRunner();
    if (!runner || (!force && !toolReclaim_.empty())) {
        return;
    }
    if (toolReclaimLoading_) {
        if (force) {
            clock_.schedule(measurementRetry, this, [this] { measureToolCleanups(true); });
        }
        return;
    }
    setToolReclaimLoading(true);
    std::vector<NativeCommandID> available;
    for (const auto id : allNativeCommandIDs) {
        if (runner->isAvailable(id)) {
            available.push_back(id);
        }
    }
    if (available.empty()) {
        // Still ends on a later turn, as a measurement does.
        runThenApply(
            this, [] {}, [this] { setToolReclaimLoading(false); }, warnOfFailedWork, pool_);
        return;
    }
    // Every estimate runs on its own; each lands as it comes, and the last one ends the
    // measurement.
    auto outstanding = std::make_shared<std::size_t>(available.size());
    auto landed = [this, outstanding](NativeCommandID id, std::optional<ToolReclaim> estimate) {
        mutateToolReclaim([&](ToolEstimates& estimates) { estimates[id] = std::move(estimate); });
        if (--*outstanding == 0) {
            setToolReclaimLoading(false);
        }
    };
    for (const auto id : available) {
        runThenApply(
            this, [runner, id, home = home_] { return runner->reclaimable(id, home); },
            [landed, id](std::optional<ToolReclaim> estimate) { landed(id, std::move(estimate)); },
            [landed, id](const std::string&) { landed(id, std::nullopt); }, pool_);
    }
}

void CleanupTools::runNativeCommand(NativeCommandID id) {
    const std::shared_ptr<NativeCommandRunner> runner = surroundings_.toolRunner();
    if (!runner) {
        return;
    }
    const std::string title = NativeCommand::of(id).title;
    // A confirmed command is never dropped in silence: while another action runs it is
    // refused with the sentence every refused action gets.
    if (!actionGate_.notBusy(title, ActionArea::cleanup)) {
        return;
    }
    const UserAuthorization authorization(NativeCommandRunner::scope(id), false, clock_.now());
    setRunningNative(id);
    actionGate_.begin("Running " + title, ActionArea::cleanup);
    const auto finish = [this] {
        actionGate_.finish();
        measureToolCleanups(true);
        Q_EMIT toolCommandRan();
    };
    runThenApply(
        this, [runner, id, authorization] { return runner->run(id, authorization); },
        [this, title, finish](NativeCommandResult result) {
            setRunningNative(std::nullopt);
            std::vector<std::string> details;
            if (!result.outputTail.empty()) {
                details.push_back(result.outputTail);
            }
            outcomes_.tellOutcome(ActionArea::cleanup,
                                  RemovalText::toolRun(title, result.exitStatus, result.recovered),
                                  std::move(details),
                                  result.exitStatus != 0 ? OutcomeKind::notDone
                                                         : OutcomeKind::done);
            finish();
        },
        [this, finish](const std::string& error) {
            setRunningNative(std::nullopt);
            outcomes_.tellProblem(ActionArea::cleanup, "Could not run the command: " + error);
            finish();
        },
        pool_);
}

} // namespace orvane
