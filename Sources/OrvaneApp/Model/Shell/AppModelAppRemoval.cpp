// Removing an installed application: its running instances are asked (or forced) to quit
// and waited for, then its folder and the chosen data go the way of every chosen path.
//
// An instance is a process of this user whose program lies inside the application's own
// folder, named by its pid and start time and signalled only through a handle bound to that
// identity; another copy of the application elsewhere is never touched.
//
// On Linux the desktop entry is only the launcher: an AppImage or a program folder of the
// user's own moves with its entry; a flatpak is uninstalled by flatpak; a package's or a
// snap's files are their manager's, and nothing of them is moved here.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/ProcessSignal.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalRoute.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Cleanup/RunningFrom.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "Platform/CommandSearch.hpp"

#include <algorithm>
#include <csignal>

namespace orvane {

// One application's quit-and-wait, carried from pause to pause.
struct AppModel::AppQuit {
    enum class Phase { beforeKill, instances, processes, afterKill };

    InstalledApp app;
    // The application itself: its folder, or a program of the user's own and its entry.
    std::vector<std::string> appPaths;
    std::vector<std::string> data;
    bool force = false;
    std::string what;
    Date confirmedAt;
    // Where the removal was asked for, which tells its outcome.
    ActionArea area = ActionArea::apps;
    std::vector<ProcessIdentity> instances;
    Phase phase = Phase::instances;
    int checksLeft = 0;

    std::vector<std::string> paths() const {
        std::vector<std::string> all = appPaths;
        all.insert(all.end(), data.begin(), data.end());
        return all;
    }
    bool anyInstanceRunning() const {
        return std::any_of(instances.begin(), instances.end(), isStillRunning);
    }
};

namespace {

constexpr int forceChecks = 8;
constexpr int instanceChecks = 40;
constexpr int processChecks = 20;

void signalAll(const std::vector<ProcessIdentity>& processes, int signal) {
    for (const auto& identity : processes) {
        // A process that has gone meanwhile is simply not reached.
        (void)signalOwnProcess(identity, signal);
    }
}

// Why the executor would refuse the application's folder, judged by the path alone before
// anything is signalled; none for a path the administrator route takes.
std::optional<Refusal> refusalBeforeQuitting(const std::string& path, const std::string& home,
                                             const SafetyPolicy& policy) {
    struct stat status {};
    if (removalRoute(path, home, policy, status) != RemovalRoute::executor) {
        return std::nullopt;
    }
    return policy.pathRefusal(path);
}

} // namespace

void AppModel::removeApp(const InstalledApp& app, const std::vector<std::string>& data, bool force,
                         ActionArea area) {
    if (app.installation && app.installation->kind == AppInstallKind::flatpak) {
        uninstallFlatpak(app, data, area);
        return;
    }
    if (app.installation && app.installation->kind != AppInstallKind::program) {
        // The package manager's files are never moved: the user is told how it removes them.
        const std::string sentence = RemovalText::removedByItsManager(app.name, *app.installation);
        outcomes_->tellProblem(area, sentence);
        return;
    }
    auto quit = std::make_shared<AppQuit>();
    quit->app = app;
    // What runs from inside the program is what has to quit; the entry runs nothing.
    const std::string runsFrom = app.installation ? app.installation->location : app.path;
    quit->appPaths = app.installation ? std::vector<std::string>{runsFrom, app.path}
                                      : std::vector<std::string>{app.path};
    quit->data = data;
    quit->force = force;
    quit->what = data.empty() ? app.name : app.name + " and its data";
    quit->confirmedAt = clock_.now();
    quit->area = area;
    quit->instances = processesRunningFrom({runsFrom});
    // The change texts name the application as the user knows it, not by the file names of
    // its program and desktop entry ("obsidian.desktop").
    for (const auto& path : quit->appPaths) {
        services_.audit->record({.actor = AuditActor::user,
                                 .action = std::string(ChangeText::appNameAction),
                                 .target = path,
                                 .outcome = AuditOutcome::started,
                                 .detail = app.name});
    }

    const std::vector<std::string> paths = quit->paths();
    apps_->dismissWouldNotQuit();
    std::map<std::string, std::optional<std::string>> cleared;
    for (const auto& path : paths) {
        cleared.emplace(path, std::nullopt);
    }
    removals_->changeRowProblems(cleared);
    if (quit->instances.empty()) {
        removals_->requestPathRemoval(paths, quit->what, quit->confirmedAt, area);
        return;
    }
    // Nothing is stopped for a removal that the safety checks would refuse anyway.
    if (const auto refusal = refusalBeforeQuitting(runsFrom, services_.home, removalPolicy())) {
        const std::string sentence = "Refused " + runsFrom + ": " + refusal->message;
        removals_->changeRowProblems({{app.path, refusal->message}});
        outcomes_->tellProblem(area, sentence);
        return;
    }

    const std::string sentence = RemovalText::quittingBeforeRemoval(app.name, force);
    outcomes_->tell(area, sentence + "\u2026");
    apps_->quitAsked(app.path);
    removals_->markRemoving(app.path);
    actionGate_->beginSideActivity(sentence);
    // The polite request is SIGTERM, which desktop applications answer by quitting cleanly.
    signalAll(quit->instances, force ? SIGKILL : SIGTERM);
    quit->phase = force ? AppQuit::Phase::beforeKill : AppQuit::Phase::instances;
    quit->checksLeft = force ? forceChecks : instanceChecks;
    // The wait runs on its own from the next turn on; this call returns at once.
    clock_.schedule(std::chrono::milliseconds(0), this,
                    [this, quit = std::move(quit)] { continueAppQuit(quit); });
}

// One check of the wait: pauses while something still runs and checks remain, otherwise
// moves to the next phase. The pauses are scheduled on the model, so a model that has gone
// ends the wait without touching anything.
void AppModel::continueAppQuit(std::shared_ptr<AppQuit> quit) {
    const auto pauseOnce = [this, &quit] {
        --quit->checksLeft;
        clock_.schedule(quitCheckPause, this, [this, quit] { continueAppQuit(quit); });
    };
    switch (quit->phase) {
    case AppQuit::Phase::beforeKill:
        if (quit->checksLeft > 0 && quit->anyInstanceRunning()) {
            pauseOnce();
            return;
        }
        signalAll(quit->instances, SIGKILL);
        quit->phase = AppQuit::Phase::instances;
        quit->checksLeft = instanceChecks;
        continueAppQuit(std::move(quit));
        return;
    case AppQuit::Phase::instances:
        if (quit->checksLeft > 0 && quit->anyInstanceRunning()) {
            pauseOnce();
            return;
        }
        finishAppQuit(quit);
        return;
    case AppQuit::Phase::processes:
        if (quit->checksLeft > 0 && !processesRunningFrom(quit->paths()).empty()) {
            pauseOnce();
            return;
        }
        if (quit->force) {
            signalAll(processesRunningFrom(quit->paths()), SIGKILL);
            quit->phase = AppQuit::Phase::afterKill;
            quit->checksLeft = forceChecks;
            continueAppQuit(std::move(quit));
            return;
        }
        removals_->requestPathRemoval(quit->paths(), quit->what, quit->confirmedAt, quit->area);
        return;
    case AppQuit::Phase::afterKill:
        if (quit->checksLeft > 0 && !processesRunningFrom(quit->paths()).empty()) {
            pauseOnce();
            return;
        }
        // What still runs from the paths does not stop the removal; the executor's own checks
        // apply to the paths.
        removals_->requestPathRemoval(quit->paths(), quit->what, quit->confirmedAt, quit->area);
        return;
    }
}

void AppModel::finishAppQuit(const std::shared_ptr<AppQuit>& quit) {
    const std::string& path = quit->app.path;
    apps_->quitWaitEnded(path);
    if (quit->anyInstanceRunning()) {
        const std::string sentence = RemovalText::didNotQuit(quit->app.name, quit->force);
        // The removal ends here: its row is no longer busy.
        removals_->removingEnded(path, quit->force ? std::optional(sentence) : std::nullopt);
        if (!quit->force) {
            apps_->wouldNotQuit({quit->app, quit->data});
        }
        actionGate_->endSideActivity();
        outcomes_->tellProblem(quit->area, sentence);
        return;
    }
    outcomes_->dismiss(quit->area);
    actionGate_->endSideActivity();
    quit->phase = AppQuit::Phase::processes;
    quit->checksLeft = processChecks;
    continueAppQuit(quit);
}

void AppModel::uninstallFlatpak(const InstalledApp& app, const std::vector<std::string>& data,
                                ActionArea area) {
    auto command = removalCommand(*app.installation);
    if (!command) {
        return;
    }
    const auto flatpak = platform::programOfCommand(command->front(), platform::commandSearchPath())
                             .value_or("/usr/bin/flatpak");
    // Confirmed in the dialog already, so flatpak asks nothing more.
    std::vector<std::string> arguments(command->begin() + 1, command->end() - 1);
    arguments.push_back("--noninteractive");
    arguments.push_back(command->back());
    const std::string path = app.path;
    const Date confirmedAt = clock_.now();
    const std::string sentence = RemovalText::uninstalling(app.name);
    apps_->dismissWouldNotQuit();
    removals_->changeRowProblems({{path, std::nullopt}});
    removals_->markRemoving(path);
    actionGate_->beginSideActivity(sentence);
    outcomes_->tell(area, sentence + "\u2026");
    runThenApply(
        this,
        [tools = services_.host.tools, flatpak, arguments] {
            return tools(flatpak, arguments, flatpakTimeoutSeconds);
        },
        [this, app, data, path, confirmedAt, area](std::optional<Tool::Result> result) {
            const bool uninstalled = result && result->status == 0 && !result->timedOut;
            const std::string sentence =
                uninstalled ? RemovalText::uninstalled(app.name, *app.installation)
                            : RemovalText::notUninstalled(app.name, *app.installation,
                                                          result ? std::optional(result->status)
                                                                 : std::nullopt);
            // The removal by flatpak ends here: its row is no longer busy.
            removals_->removingEnded(path, uninstalled ? std::nullopt : std::optional(sentence));
            actionGate_->endSideActivity();
            outcomes_->tellOutcome(area, sentence, {},
                                   uninstalled ? OutcomeKind::done : OutcomeKind::notDone);
            if (!uninstalled) {
                return;
            }
            // The data kept in ~/.var/app and elsewhere follows the user's choice.
            if (!data.empty()) {
                removals_->requestPathRemoval(data, app.name + "'s data", confirmedAt, area);
            } else {
                refreshStorage(false);
            }
        },
        [this, path, area](const std::string& error) {
            removals_->removingEnded(path, error);
            outcomes_->tellProblem(area, error);
        },
        storagePool_);
}

} // namespace orvane
