// The road to the privileged system helper, and installing, updating and removing it as a
// system service. Installing and removing each run one script as root behind pkexec; whether
// they worked is decided by probing the service afterwards, never by the script's status.
// The installation the application attempts by itself is made only where the administrator
// prompt exists: without it, it could only fail, and the user did not ask for it. Nor is its
// failure told: Settings › System helper shows the helper as not installed, with the offer.

#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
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

SysHelperClient QuarantineModel::sysHelperClient() const {
    return SysHelperClient(helper_.places);
}

void QuarantineModel::runSysHelper(std::vector<std::string> arguments, bool asAdministrator,
                                   std::function<void(HelperOutcome)> then) {
    askSysHelper(
        [arguments = std::move(arguments), asAdministrator](const SysHelperClient& client) {
            return client.run(arguments, asAdministrator);
        },
        std::move(then));
}

void QuarantineModel::askSysHelper(std::function<HelperOutcome(const SysHelperClient&)> work,
                                   std::function<void(HelperOutcome)> then) {
    if (!helper_.available) {
        then(HelperFailure{missingHelper});
        return;
    }
    runThenApply(
        this, [client = sysHelperClient(), work = std::move(work)] { return work(client); }, then,
        [then](const std::string& error) { then(HelperFailure{error}); }, pool_);
}

void QuarantineModel::refreshSysHelperState() {
    if (!helper_.available) {
        return;
    }
    runThenApply(
        this, [client = sysHelperClient()] { return client.installedVersion(); },
        [this, hasHelper = sysHelperClient().helperPath().has_value(),
         hasPrompt = hasAdministratorPrompt(helper_.places.pkexec)](std::optional<int> version) {
            setSysHelperInstalled(version.has_value());
            const AppSettings& settings = settings_();
            const bool due =
                (!version && !settings.systemHelperDeclined) || (version && *version <= 1);
            if (due && settings.onboardingCompleted && hasHelper && hasPrompt) {
                startSysHelperInstall(version.has_value(), false);
                return;
            }
            Q_EMIT systemDataWanted(version.has_value());
        },
        warnOfFailedWork, pool_);
}

void QuarantineModel::installSysHelper(bool updating) {
    startSysHelperInstall(updating, true);
}

void QuarantineModel::startSysHelperInstall(bool updating, bool askedByUser) {
    if (helperBusy_) {
        return;
    }
    const SysHelperClient client = sysHelperClient();
    const auto helper = helper_.available ? client.helperPath() : std::nullopt;
    if (!helper) {
        outcomes_.tellProblem(ActionArea::general, missingHelper);
        return;
    }
    // Nothing runs as root unless the log can show it was asked for.
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = "system-helper-install",
                               .target = SystemHelperService::installedBinary(),
                               .outcome = AuditOutcome::started});
    } catch (const std::exception&) {
        if (askedByUser) {
            outcomes_.tellProblem(ActionArea::general,
                                  std::string(SystemHelperText::auditUnavailableForInstall));
        }
        return;
    }
    setHelperBusy(true);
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
        pool_);
}

// Probes one after another, a pause after each that does not find the service at the current
// version; the last pause is followed by the failure. An outdated service that still answers
// has not been updated, and a dismissed, missing or unstartable prompt installed nothing, so it
// is not waited for.
void QuarantineModel::probeForInstalledHelper(HelperInstallAttempt attempt, int probe) {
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
        [this, attempt](const std::string&) { finishHelperInstall(attempt, false, false); }, pool_);
}

void QuarantineModel::finishHelperInstall(const HelperInstallAttempt& attempt, bool installed,
                                          bool answering) {
    setSysHelperInstalled(answering);
    Q_EMIT settingsToSave(attempt.updating ? std::nullopt : std::optional<bool>(!installed));
    if (installed) {
        outcomes_.tell(ActionArea::general, std::string(SystemHelperText::installed));
    } else if (attempt.askedByUser) {
        // Settings › System helper keeps telling the state and offering the installation.
        outcomes_.tellProblem(ActionArea::general, SystemHelperText::notInstalled(attempt.reason));
    }
    audit_->record({.actor = AuditActor::user,
                    .action = "system-helper-install",
                    .target = SystemHelperService::installedBinary(),
                    .outcome = installed ? AuditOutcome::succeeded : AuditOutcome::failed});
    setHelperBusy(false);
    Q_EMIT helperInstallEnded(installed);
}

void QuarantineModel::removeSysHelper() {
    if (helperBusy_ || !helper_.available) {
        return;
    }
    setHelperBusy(true);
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
            setSysHelperInstalled(removal.stillAnswers);
            if (!removal.stillAnswers) {
                Q_EMIT settingsToSave(true);
            }
            outcomes_.tellOutcome(ActionArea::general, SystemHelperText::removal(removal.reason),
                                  {}, removal.reason ? OutcomeKind::notDone : OutcomeKind::done);
            audit_->record(
                {.actor = AuditActor::user,
                 .action = "system-helper-remove",
                 .target = SystemHelperService::installedBinary(),
                 .outcome = removal.reason ? AuditOutcome::failed : AuditOutcome::succeeded});
            setHelperBusy(false);
        },
        [this](const std::string& error) {
            outcomes_.tellProblem(ActionArea::general, SystemHelperText::removal(error));
            setHelperBusy(false);
        },
        pool_);
}

} // namespace orvane
