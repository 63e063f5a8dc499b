// The road to the privileged system helper, and installing, updating and removing it as a
// system service. Installing and removing each run one script as root behind pkexec; whether
// they worked is decided by probing the service afterwards, never by the script's status.
// The installation the application attempts by itself is made only where the administrator
// prompt exists: without it, it could only fail, and the user did not ask for it. Nor is its
// failure told: Settings › System helper shows the helper as not installed, with the offer.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/OutcomeLog.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

constexpr const char* missingHelper = "The System Data helper is missing from this build.";

bool hasAdministratorPrompt(const std::filesystem::path& pkexec) {
    return ::access(pkexec.c_str(), X_OK) == 0;
}

} // namespace

SysHelperClient AppModel::sysHelperClient() const {
    const auto access = services_.sysHelper.value_or(AppModelServices::SysHelperAccess{});
    return SysHelperClient({
        .socketPath = access.socketPath,
        .bundledHelper = services_.bundledSysHelper.value_or(helperURL("kestrin-syshelper")),
        .pkexec = access.pkexec,
        .systemRoot = services_.systemRoot,
    });
}

void AppModel::runSysHelper(std::vector<std::string> arguments, bool asAdministrator,
                            std::function<void(HelperOutcome)> then) {
    askSysHelper(
        [arguments = std::move(arguments), asAdministrator](const SysHelperClient& client) {
            return client.run(arguments, asAdministrator);
        },
        std::move(then));
}

void AppModel::askSysHelper(std::function<HelperOutcome(const SysHelperClient&)> work,
                            std::function<void(HelperOutcome)> then) {
    if (!services_.sysHelper) {
        then(HelperFailure{missingHelper});
        return;
    }
    runThenApply(
        this, [client = sysHelperClient(), work = std::move(work)] { return work(client); }, then,
        [then](const std::string& error) { then(HelperFailure{error}); }, storagePool_);
}

void AppModel::systemHelperStateMayHaveChanged() {
    refreshSysHelperState();
}

void AppModel::refreshSysHelperState() {
    if (!services_.sysHelper) {
        return;
    }
    runThenApply(
        this, [client = sysHelperClient()] { return client.installedVersion(); },
        [this, hasHelper = sysHelperClient().helperPath().has_value(),
         hasPrompt =
             hasAdministratorPrompt(services_.sysHelper->pkexec)](std::optional<int> version) {
            mutateStorage([&version](StorageState& state) {
                state.sysHelperInstalled = version.has_value();
            });
            const bool due =
                (!version && !settings_.systemHelperDeclined) || (version && *version <= 1);
            if (due && settings_.onboardingCompleted && hasHelper && hasPrompt) {
                startSysHelperInstall(version.has_value(), false);
                return;
            }
            if (storage_.systemItems.empty()) {
                scanSystemData(version.has_value());
            }
        },
        warnOfFailedWork, storagePool_);
}

void AppModel::installSysHelper(bool updating) {
    startSysHelperInstall(updating, true);
}

void AppModel::startSysHelperInstall(bool updating, bool askedByUser) {
    if (storage_.helperBusy) {
        return;
    }
    const SysHelperClient client = sysHelperClient();
    const auto helper = services_.sysHelper ? client.helperPath() : std::nullopt;
    if (!helper) {
        outcomes_->tellProblem(ActionArea::general, missingHelper);
        return;
    }
    // Nothing runs as root unless the log can show it was asked for.
    try {
        services_.audit->recordOrThrow({.actor = AuditActor::user,
                                        .action = "system-helper-install",
                                        .target = SystemHelperService::installedBinary(),
                                        .outcome = AuditOutcome::started});
    } catch (const std::exception&) {
        if (askedByUser) {
            outcomes_->tellProblem(ActionArea::general,
                                   std::string(SystemHelperText::auditUnavailableForInstall));
        }
        return;
    }
    mutateStorage([](StorageState& state) { state.helperBusy = true; });
    const HelperInstallAttempt attempt{
        .updating = updating, .askedByUser = askedByUser, .reason = std::nullopt};
    runThenApply(
        this,
        [client, script = SystemHelperService::installCommand(helper->string())] {
            return client.runAdminShell(script);
        },
        [this, attempt](std::optional<std::string> reason) {
            auto reported = attempt;
            reported.reason = std::move(reason);
            probeForInstalledHelper(std::move(reported), 1);
        },
        [this, attempt](const std::string& error) {
            auto reported = attempt;
            reported.reason = error;
            probeForInstalledHelper(std::move(reported), 1);
        },
        storagePool_);
}

// Probes one after another, a pause after each that does not find the service at the current
// version; the last pause is followed by the failure. An outdated service that still answers
// has not been updated, and a dismissed, missing or unstartable prompt installed nothing, so it
// is not waited for.
void AppModel::probeForInstalledHelper(HelperInstallAttempt attempt, int probe) {
    runThenApply(
        this, [client = sysHelperClient()] { return client.installedVersion(); },
        [this, attempt, probe](std::optional<int> version) {
            const bool current = version && *version >= SystemHelperService::protocolVersion;
            if (current || attempt.reason == SystemHelperText::cancelledReason ||
                attempt.reason == SystemHelperText::noAdministratorPrompt ||
                attempt.reason == SystemHelperText::administratorPromptNotStarted) {
                finishHelperInstall(attempt, current, version.has_value());
                return;
            }
            clock_.schedule(installProbePause, this, [this, attempt, probe, version] {
                if (probe >= installProbes) {
                    finishHelperInstall(attempt, false, version.has_value());
                } else {
                    probeForInstalledHelper(attempt, probe + 1);
                }
            });
        },
        [this, attempt](const std::string&) { finishHelperInstall(attempt, false, false); },
        storagePool_);
}

void AppModel::finishHelperInstall(const HelperInstallAttempt& attempt, bool installed,
                                   bool answering) {
    mutateStorage([answering](StorageState& state) { state.sysHelperInstalled = answering; });
    if (!attempt.updating) {
        mutateSettings(
            [installed](AppSettings& settings) { settings.systemHelperDeclined = !installed; });
    }
    try {
        services_.settingsStore->save(settings_);
    } catch (const std::exception&) {
        // Kept in memory until the application quits.
    }
    if (installed) {
        outcomes_->tell(ActionArea::general, std::string(SystemHelperText::installed));
    } else if (attempt.askedByUser) {
        // Settings › System helper keeps telling the state and offering the installation.
        outcomes_->tellProblem(ActionArea::general, SystemHelperText::notInstalled(attempt.reason));
    }
    services_.audit->record(
        {.actor = AuditActor::user,
         .action = "system-helper-install",
         .target = SystemHelperService::installedBinary(),
         .outcome = installed ? AuditOutcome::succeeded : AuditOutcome::failed});
    mutateStorage([](StorageState& state) { state.helperBusy = false; });
    scanSystemData(installed);
}

void AppModel::removeSysHelper() {
    if (storage_.helperBusy || !services_.sysHelper) {
        return;
    }
    mutateStorage([](StorageState& state) { state.helperBusy = true; });
    struct Removal {
        std::optional<std::string> reason;
        bool stillAnswers = false;
    };
    runThenApply(
        this,
        [client = sysHelperClient()] {
            Removal removal;
            removal.reason = client.runAdminShell(SystemHelperService::uninstallCommand());
            removal.stillAnswers = client.isInstalled();
            return removal;
        },
        [this](Removal removal) {
            mutateStorage([&removal](StorageState& state) {
                state.sysHelperInstalled = removal.stillAnswers;
            });
            if (!removal.stillAnswers) {
                mutateSettings([](AppSettings& settings) { settings.systemHelperDeclined = true; });
                try {
                    services_.settingsStore->save(settings_);
                } catch (const std::exception&) {
                    // Kept in memory until the application quits.
                }
            }
            outcomes_->tellOutcome(ActionArea::general, SystemHelperText::removal(removal.reason),
                                   {}, removal.reason.has_value());
            services_.audit->record(
                {.actor = AuditActor::user,
                 .action = "system-helper-remove",
                 .target = SystemHelperService::installedBinary(),
                 .outcome = removal.reason ? AuditOutcome::failed : AuditOutcome::succeeded});
            mutateStorage([](StorageState& state) { state.helperBusy = false; });
        },
        [this](const std::string& error) {
            outcomes_->tellProblem(ActionArea::general, SystemHelperText::removal(error));
            mutateStorage([](StorageState& state) { state.helperBusy = false; });
        },
        storagePool_);
}

} // namespace orvane
