#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Application/Brand.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "OrvaneStorage/Uninstall/UserQuarantineHandler.hpp"
#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"

#include <stdexcept>
#include <unistd.h>

namespace orvane {

namespace {

using Uninstaller::QuarantineChoice;

QuarantineChoice choiceOf(bool restoreQuarantine) {
    return restoreQuarantine ? QuarantineChoice::restore : QuarantineChoice::delete_;
}

// None when the quarantine cannot be read: without an executor, or with a journal that fails.
std::optional<std::int64_t> quarantinedItems(const std::shared_ptr<CleanupExecutor>& executor) {
    return executor ? Uninstaller::quarantinedItemCount(*executor) : std::nullopt;
}

// What a finished run leaves for the user to look at; empty when it all went.
std::string problemsOf(const Uninstaller::Report& report) {
    std::string problems;
    if (report.quarantineUnread && report.keptQuarantine) {
        problems += "the quarantine could not be read, so nothing in it was put back or "
                    "deleted; it is kept in " +
                    *report.keptQuarantine;
    } else if (!report.notRestored.empty()) {
        problems += std::to_string(report.notRestored.size()) +
                    (report.notRestored.size() == 1 ? " item" : " items") +
                    " could not be put back or deleted; " +
                    (report.notRestored.size() == 1 ? "it is" : "they are") + " kept in " +
                    report.keptQuarantine.value_or("the quarantine folder");
    }
    if (!report.failed.empty()) {
        problems += (problems.empty() ? "" : "; ") + std::to_string(report.failed.size()) +
                    (report.failed.size() == 1 ? " item" : " items") + " could not be removed";
    }
    return problems;
}

} // namespace

Uninstaller::Targets AppModel::uninstallTargets() const {
    // Here the application is no bundle that could go to the trash; its helper is found
    // beside the running program (/proc/self/exe) and run as root only once accepted.
    const std::string helper =
        services_.bundledSysHelper.value_or(helperURL("kestrin-syshelper")).string();
    Uninstaller::Targets targets(
        services_.paths.root.string(), services_.home, std::string(Brand::bundleID), std::nullopt,
        Uninstaller::acceptedHelper(helper, ::getuid()), services_.systemRoot);
    targets.programFolder = helperURL("kestrin-app").parent_path().string();
    return targets;
}

void AppModel::letStorageGoForGood() {
    actionGate_->closeForGood();
    mutateStorage([](StorageServices& state) {
        state.dataRemoved = true;
        state.index.reset();
        state.scanner.reset();
        state.service.reset();
        state.executor.reset();
        state.watcher.reset();
        state.verdicts.reset();
        state.native.reset();
    });
    quarantine_->open(nullptr);
    quarantine_->showLists({});
}

Uninstaller::Plan AppModel::uninstallPlan(bool restoreQuarantine) const {
    const auto userItems =
        quarantine_->quarantineUnreadFolder() ? std::nullopt : quarantinedItems(storage_.executor);
    const auto systemItems =
        std::ssize(SystemData::manifest(services_.systemRoot, SystemData::quarantineRoot()));
    return Uninstaller::plan(uninstallTargets(), choiceOf(restoreQuarantine), userItems,
                             systemItems);
}

void AppModel::uninstallEverything(bool restoreQuarantine,
                                   std::function<void(Uninstaller::Report)> done) {
    auto plan = uninstallPlan(restoreQuarantine);
    // A journal that could not be read handles no item: the quarantine is kept whole.
    const auto executor = quarantine_->quarantineUnreadFolder() ? nullptr : storage_.executor;
    if (executor) {
        try {
            plan.unaccountedUserItems = Uninstaller::unaccountedEntries(*executor);
        } catch (const std::exception&) {
            // An unreadable journal handles no item; the uninstaller then finds the folder.
        }
    }
    const std::string target(Brand::name);
    services_.audit->record(
        {.actor = AuditActor::user,
         .action = "uninstall",
         .target = target,
         .outcome = AuditOutcome::started,
         .detail = restoreQuarantine ? "restore quarantine" : "delete quarantine"});
    policies_->revertAll(ActionArea::general);

    Uninstaller::Effects effects(
        [runner = services_.administratorRunner](const Uninstaller::RootCommand& command) {
            if (!runner) {
                throw std::runtime_error("no administrator prompt");
            }
            runner->runAsAdministrator(command.script, command.arguments, uninstallPrompt);
        },
        [executor](QuarantineChoice choice) {
            // Without an executor the quarantine cannot be read: it is kept, never emptied.
            return executor ? Uninstaller::handleUserQuarantine(*executor, choice)
                            : Uninstaller::UserQuarantineOutcome{.unread = true};
        },
        [deleteKeys = services_.deleteCloudKeys] {
            return deleteKeys ? deleteKeys() : std::int64_t{0};
        });
    charge_->productRemovalStarted();
    // Nothing may write into the data folder while it goes, nor after: the watcher stops, a
    // running scan is cancelled, and without the scanner and the watcher no scan, rescan or
    // refresh reaches the index again. A refused uninstall gives them back.
    const auto heldScanner = storage_.scanner;
    const auto heldWatcher = storage_.watcher;
    if (heldWatcher) {
        heldWatcher->stop();
    }
    index_->productRemovalStarted();
    mutateStorage([](StorageServices& state) {
        state.scanner.reset();
        state.watcher.reset();
    });

    const auto refused = [this, target, done, heldScanner,
                          heldWatcher](const std::string& detail, const std::string& message) {
        charge_->productRemovalRefused();
        index_->productRemovalRefused();
        mutateStorage([&](StorageServices& state) {
            state.scanner = heldScanner;
            state.watcher = heldWatcher;
        });
        refreshStorage(false);
        services_.audit->record({.actor = AuditActor::user,
                                 .action = "uninstall",
                                 .target = target,
                                 .outcome = AuditOutcome::refused,
                                 .detail = detail});
        outcomes_->tellProblem(ActionArea::general, message);
        Uninstaller::Report nothingDone;
        nothingDone.cancelled = true;
        done(nothingDone);
    };
    runThenApply(
        this, [plan, effects] { return Uninstaller::perform(plan, effects); },
        [this, refused, done](Uninstaller::Report report) {
            if (report.cancelled) {
                refused("administrator prompt cancelled",
                        "Uninstall cancelled at the administrator prompt. Nothing was removed.");
                return;
            }
            // The samplers and timers end here, not at the quit: what they would record
            // has nowhere to go.
            for (const TaskHandle& task : tasks_) {
                task.cancel();
            }
            letStorageGoForGood();
            const std::string problems = problemsOf(report);
            if (problems.empty()) {
                done(std::move(report));
                Q_EMIT quitRequested();
                return;
            }
            // The report stays on screen: the application quits when the user has read it.
            outcomes_->tellProblem(ActionArea::general,
                                   "Kestrin was uninstalled, but " + problems +
                                       ". Quit Kestrin when you have read the report.");
            done(std::move(report));
        },
        // The uninstaller refused before doing anything (a quarantine it cannot account for).
        [refused](const std::string& sentence) {
            refused(sentence, "Uninstall stopped: " + sentence + ".");
        });
}

} // namespace orvane
