// The package manager's downloaded package files: looked for and measured off the GUI
// thread, and emptied by the package manager's own command, "apt-get clean", which the
// system helper runs as root as a fixed argument vector. What the run changed is measured
// here, before and after, so the sentence says it whatever the helper answered.

#include "OrvaneApp/Model/ActionGate.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/AppModelServices.hpp"
#include "OrvaneApp/Model/Cleanup/PackageDownloadsText.hpp"
#include "OrvaneApp/Model/OutcomeLog.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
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

void AppModel::measurePackageDownloads(bool force) {
    // Only the system helper can run the command, so without it nothing is offered.
    if (!services_.sysHelper || (!force && storage_.packageDownloadsMeasured)) {
        return;
    }
    mutateStorage([](StorageState& state) { state.packageDownloadsMeasured = true; });
    runThenApply(
        this, [root = services_.systemRoot] { return PackageDownloads::offer(root); },
        [this](std::optional<PackageDownloads::Files> files) {
            mutateStorage([&files](StorageState& state) { state.packageDownloads = files; });
        },
        warnOfFailedWork, storagePool_);
}

void AppModel::cleanPackageDownloads() {
    const std::string title(SystemData::packageDownloadsTitle);
    if (storage_.cleaningPackageDownloads || !actionGate_->notBusy(title)) {
        return;
    }
    mutateStorage([](StorageState& state) { state.cleaningPackageDownloads = true; });
    actionGate_->begin(PackageDownloadsText::activity);
    runThenApply(
        this,
        [client = quarantine_->sysHelperClient(), root = services_.systemRoot] {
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
            services_.audit->record(
                {.actor = AuditActor::user,
                 .action = "native-command",
                 .target = std::string(SystemData::packageDownloadsCommand),
                 .outcome = reason ? AuditOutcome::failed : AuditOutcome::succeeded,
                 .detail = reason.value_or(title),
                 .bytes = freed});
            mutateStorage([](StorageState& state) { state.cleaningPackageDownloads = false; });
            outcomes_->tellOutcome(ActionArea::cleanup,
                                   PackageDownloadsText::result(run.before, run.after, reason), {},
                                   reason.has_value());
            actionGate_->finish();
            measurePackageDownloads(true);
        },
        [this](const std::string& error) {
            mutateStorage([](StorageState& state) { state.cleaningPackageDownloads = false; });
            outcomes_->tellProblem(ActionArea::cleanup,
                                   PackageDownloadsText::result({}, {}, error));
            actionGate_->finish();
            measurePackageDownloads(true);
        },
        storagePool_);
}

} // namespace orvane
