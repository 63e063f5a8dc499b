// The package manager's downloaded package files: looked for and measured off the GUI
// thread, and emptied by the package manager's own command, "apt-get clean", which the
// system helper runs as root as a fixed argument vector. What the run changed is measured
// here, before and after, so the sentence says it whatever the helper answered.

#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Cleanup/PackageDownloadsText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <string>
#include <utility>

namespace orvane {

namespace {

struct CleaningRun {
    PackageDownloads::Files before;
    PackageDownloads::Files after;
    HelperOutcome outcome;
};

} // namespace

void CleanupTools::measurePackageDownloads(bool force) {
    // Only the system helper can run the command, so without it nothing is offered.
    if (!surroundings_.hasSystemHelper() || (!force && packageDownloadsMeasured_)) {
        return;
    }
    setPackageDownloadsMeasured(true);
    runThenApply(
        this, [root = systemRoot_] { return PackageDownloads::offer(root); },
        [this](std::optional<PackageDownloads::Files> files) { setPackageDownloads(files); },
        warnOfFailedWork, pool_);
}

void CleanupTools::cleanPackageDownloads() {
    const std::string title(SystemData::packageDownloadsTitle);
    if (cleaningPackageDownloads_ || !actionGate_.notBusy(title, ActionArea::cleanup)) {
        return;
    }
    setCleaningPackageDownloads(true);
    actionGate_.begin(PackageDownloadsText::activity, ActionArea::cleanup);
    runThenApply(
        this,
        [client = surroundings_.systemHelperClient(), root = systemRoot_] {
            CleaningRun run{PackageDownloads::measure(root), {}, HelperFailure{}};
            run.outcome = client.run({std::string(PackageDownloads::helperVerb)}, true);
            run.after = PackageDownloads::measure(root);
            return run;
        },
        [this, title](CleaningRun run) {
            const auto* failure = std::get_if<HelperFailure>(&run.outcome);
            const std::optional<std::string> reason =
                failure != nullptr ? std::optional(failure->message) : std::nullopt;
            const std::int64_t freed = run.before.bytes - run.after.bytes;
            audit_->record({.actor = AuditActor::user,
                            .action = "native-command",
                            .target = std::string(SystemData::packageDownloadsCommand),
                            .outcome = reason ? AuditOutcome::failed : AuditOutcome::succeeded,
                            .detail = reason.value_or(title),
                            .bytes = freed});
            setCleaningPackageDownloads(false);
            outcomes_.tellOutcome(ActionArea::cleanup,
                                  PackageDownloadsText::result(run.before, run.after, reason), {},
                                  reason ? OutcomeKind::notDone : OutcomeKind::done);
            actionGate_.finish();
            measurePackageDownloads(true);
        },
        [this](const std::string& error) {
            setCleaningPackageDownloads(false);
            outcomes_.tellProblem(ActionArea::cleanup, PackageDownloadsText::result({}, {}, error));
            actionGate_.finish();
            measurePackageDownloads(true);
        },
        pool_);
}

} // namespace orvane
