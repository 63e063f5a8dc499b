#pragma once

#include "OrvaneApp/Model/Shell/ActionArea.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/AppModelHistory.hpp"
#include "OrvaneApp/Model/Shell/AppSection.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneApp/Model/Shell/OwnedThreads.hpp"
#include "OrvaneApp/Model/Shell/TabRequest.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"
#include "OrvaneApp/Model/Storage/StorageServices.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

// The services the model is built over (AppModelServices.hpp) and the stores among them.
struct AppModelServices;
class AlertStore;
class AuditLog;
class Database;
class MetricsEngine;
class ProcessPolicyEngine;
class SettingsStore;
class TimeSeriesStore;
class Notifier;
// Hands the metrics engine its configurations in order (EngineHandOff.hpp).
class EngineHandOff;
struct SlowFacts;
class ChargeControlManager;
struct SystemSnapshot;
// What the applications and index areas show (InstalledApp.hpp, ItemSummary.hpp).
struct InstalledApp;
struct ItemSummary;

// What the overview figures add up (Cleanup/CleanupTotals.hpp).
namespace app {
struct CleanupTotals;
}

// The areas the model owns, each in its own header.
class ChargeModel;
class PolicyModel;
class SystemFactsModel;
class AssistantModel;
class LiveModel;
class JobsModel;
class AppsModel;
class QuarantineModel;
class IndexModel;
class CleanupModel;
class CleanupRemovals;
class CleanupTools;
// The one way outcomes are told, and the one clean-up action at a time, shared by the areas.
class OutcomeLog;
class ActionGate;

// The one state hub of the desktop application: it lives on the GUI thread for the whole
// run, owns the stores, engines and services, and holds every value a screen shows. Screens
// read its observed fields, connect to their "…DidChange" signals and call its operations;
// they keep no state of their own beyond transient view state.
//
// Observation (see Observed.hpp): assigning an equal value notifies nobody, a different one
// notifies once; `tabRequest` notifies on every assignment, and every in-place change
// (`mutateX`) notifies. The storage side's services are a plain record of the shell
// (`storage()`), whose every change tells `storageServicesDidChange`. Settings edits are
// followed by `settingsChanged()`, which sanitises, saves and applies them.
//
// Everything here is called on the GUI thread only. Slow work runs elsewhere and comes back
// through `runThenApply` (progress through a `ProgressMailbox`) and counts in the model's
// `PendingTasks`, whichever area started it; time and delays come from the injected
// `AppClock`. The operations of each area live in files of their own named
// "AppModel<Area>.cpp" (AppModelHousekeeping.cpp, …), all members of this one class, except
// for the areas that are models of their own (`charge()`, `policies()`, `systemFacts()`,
// `assistant()`, `live()`, `jobs()`, `apps()`, `quarantine()`, `index()`, `cleanup()`,
// `removals()`, `cleanupTools()`): the model owns them, and screens include the headers of the
// areas they show.
class AppModel : public QObject {
    Q_OBJECT

    // Observed fields, in the order of the model's table.
    ORVANE_OBSERVED(AppSettings, settings, Settings, CompareEqual)
    ORVANE_OBSERVED(AppSection, section, Section, CompareEqual)
    ORVANE_OBSERVED(std::optional<TabRequest>, tabRequest, TabRequest, AlwaysNotify)
    ORVANE_OBSERVED_PRIVATE(Date, lastHousekeeping, LastHousekeeping, CompareEqual)
    ORVANE_OBSERVED_PRIVATE(Date, junkNotifiedAt, JunkNotifiedAt, CompareEqual)
    // The tray setting is on but the desktop has no tray (no StatusNotifierItem host): the
    // window and the setting say so, and closing the window quits.
    ORVANE_OBSERVED(bool, trayMissing, TrayMissing, CompareEqual)
    ORVANE_OBSERVED(bool, fullDiskAccessGranted, FullDiskAccessGranted, CompareEqual)
    ORVANE_OBSERVED(bool, fullDiskAccessPrompt, FullDiskAccessPrompt, CompareEqual)
    ORVANE_OBSERVED(bool, onboardingSuppressed, OnboardingSuppressed, CompareEqual)
    ORVANE_OBSERVED(bool, onboardingForced, OnboardingForced, CompareEqual)
    ORVANE_OBSERVED_PRIVATE(std::vector<TaskHandle>, tasks, Tasks, CompareEqual)
    ORVANE_OBSERVED_PRIVATE(bool, windowIsVisible, WindowIsVisible, CompareEqual)

public:
    // How an unset date of the model reads ("distant past").
    static constexpr Date distantPast{-62'135'596'800.0};

    // Builds the model over `services` with every field at its initial value and the stored
    // settings loaded; nothing runs yet. `clock` must outlive the model.
    AppModel(AppModelServices services, AppClock& clock, QObject* parent = nullptr);
    ~AppModel() override;

    // --- Fixed for the model's life ------------------------------------------------------
    const AppPaths& paths() const;
    const std::shared_ptr<Database>& db() const;
    const std::shared_ptr<TimeSeriesStore>& timeSeries() const;
    const std::shared_ptr<AuditLog>& audit() const;
    const std::shared_ptr<AlertStore>& alertStore() const;
    const std::shared_ptr<SettingsStore>& settingsStore() const;
    const std::optional<std::string>& startupError() const;
    const std::shared_ptr<MetricsEngine>& engine() const;
    const std::shared_ptr<ProcessPolicyEngine>& policyEngine() const;
    Date launchedAt() const { return launchedAt_; }
    const std::shared_ptr<ChargeControlManager>& chargeManager() const;
    AppClock& clock() const { return clock_; }

    // --- The storage side's services --------------------------------------------------------
    // The shell's record of them (StorageServices.hpp); a screen reads at most `initError`.
    const StorageServices& storage() const { return storage_; }
    // Changes the record in place and tells `storageServicesDidChange`: the shell's own
    // steps, and tests and renders that hand the model services of their own.
    template <typename Change> void mutateStorage(Change&& change) {
        std::forward<Change>(change)(storage_);
        Q_EMIT storageServicesDidChange();
    }
    // The storage side's services were set or let go, or it failed to open (`initError`):
    // what a screen waits for before it offers what needs a service.
    Q_SIGNAL void storageServicesDidChange();

    // --- Areas ------------------------------------------------------------------------------
    // How the user's actions ended, per area, and the newest sentence of the run.
    OutcomeLog& outcomes();
    const OutcomeLog& outcomes() const;
    // Whether a clean-up action runs, and what it does.
    ActionGate& actionGate();
    const ActionGate& actionGate() const;
    ChargeModel& charge();
    const ChargeModel& charge() const;
    PolicyModel& policies();
    const PolicyModel& policies() const;
    SystemFactsModel& systemFacts();
    const SystemFactsModel& systemFacts() const;
    AssistantModel& assistant();
    const AssistantModel& assistant() const;
    LiveModel& live();
    const LiveModel& live() const;
    JobsModel& jobs();
    const JobsModel& jobs() const;
    AppsModel& apps();
    const AppsModel& apps() const;
    QuarantineModel& quarantine();
    const QuarantineModel& quarantine() const;
    IndexModel& index();
    const IndexModel& index() const;
    CleanupModel& cleanup();
    const CleanupModel& cleanup() const;
    CleanupRemovals& removals();
    const CleanupRemovals& removals() const;
    CleanupTools& cleanupTools();
    const CleanupTools& cleanupTools() const;

    // --- Plain state, stored without notification -----------------------------------------
    // The process activity held while sampling; releasing it ends the hold.
    std::shared_ptr<void> samplingActivity;
    // The safety policy of every removal of the application, made on first use from the
    // home folder and the data folder, then kept.
    const SafetyPolicy& removalPolicy();

    // --- Derived values -------------------------------------------------------------------
    // Onboarding shows while it is not completed nor suppressed, or while it is forced. Follow
    // settingsDidChange, onboardingSuppressedDidChange and onboardingForcedDidChange.
    bool showOnboarding() const;

    // Per-process network figures are on exactly when the settings store holds the text "1"
    // under "perProcessNetwork"; read afresh on every call.
    bool perProcessNetworkEnabled() const;
    static constexpr const char* perProcessNetworkKey = "perProcessNetwork";

    // The sibling executable `name` beside the running program (whether or not it exists).
    static std::filesystem::path helperURL(std::string_view name);

    // --- Operations ------------------------------------------------------------------------
    // After any change of `settings`: stores the sanitised value (notifying when sanitising
    // changed it), saves it (a failed save is ignored and retried at the next call), hands the
    // engine and the policy engine their configurations, ends throttles when experimental
    // throttling is off, copies the active policies, and tells the assistant and clean-up
    // sides that their engine choice may have changed.
    void settingsChanged();
    // The user's edit of the settings: `change` is applied, then followed up as above.
    void changeSettings(const std::function<void(AppSettings&)>& change);
    // The appearance, kept beside the settings, was chosen anew: whoever paints the application
    // follows settingsDidChange, which this emits with the settings unchanged.
    void appearanceChosen();

    // Applies KESTRIN_SECTION (a section name or an older name) and KESTRIN_SKIP_ONBOARDING
    // (exactly "1") from `environment`; anything else changes nothing.
    void applyLaunchArguments(const std::map<std::string, std::string>& environment);
    // The same from the process environment.
    void applyLaunchArguments();

    // Builds the metrics engine's configuration from the settings, their performance profile
    // and the per-process network switch, and hands it to the engine in order; returns at once.
    void applyEngineConfiguration();
    // Waits until every configuration handed over so far has reached the engine.
    void waitForEngineHandOff();

    // The system's Full Disk Access settings have no counterpart here (the access counts as
    // granted), so this opens nothing; the screens may call it as elsewhere.
    void openFullDiskAccessSettings() {}

    // --- storage ---
    // Operations of the storage side (AppModelStorage*.cpp). Each returns at once; slow work
    // runs on the storage work pool and its results land in the areas on the GUI thread.
    // Those that need a storage service do nothing while the side is closed.

    // Opens the storage index, rules, service, quarantine executor, verdict store, tool
    // runner, scanner and watcher once, hands the index area its services, settles an
    // interrupted clean-up, starts the first refresh and retries the folders a scan could not
    // read; on failure `storage.initError` holds the one sentence and nothing else opens,
    // except the quarantine executor when only the index failed. After an uninstall that ran
    // to its end it opens nothing.
    void startStorage();
    // Reloads the roots, quarantine lists, the open folder of the browser, the overview and
    // System Data explanation (the index area's `loading` meanwhile), then restarts the watcher
    // over the indexed roots. A newer refresh supersedes an older one: the older one's results
    // are dropped.
    void refreshStorage(bool includeProposals);
    // Rescans the parent folders of `paths` in the background, then calls `then` on the GUI
    // thread (unless the model is gone). Errors of single folders are ignored.
    void rescanParents(const std::vector<std::string>& paths, std::function<void()> then);
    // Stops the watcher and deletes the index and the scan history, then refreshes; answers
    // what could not be deleted, each as "the storage index (reason)".
    std::vector<std::string> deleteStorageData();
    // Where the storage, jobs, applications, quarantine and assistant sides' background work
    // runs; tests hold work back with a pool of their own. The pool must outlive the work it is
    // given.
    void setStorageWorkPool(QThreadPool* pool);

    // --- Start-up, live tasks and shutdown ------------------------------------------------
    // The open-file limit the model raises at start.
    static constexpr std::uint64_t openFileLimit = 8192;
    // Pause between the end of one slow-facts refresh and the start of the next.
    static constexpr std::chrono::seconds slowFactsPeriod{30};
    // How long shutdown waits for the metrics engine and the live tasks to stop.
    static constexpr std::chrono::milliseconds shutdownWait{2000};

    // Once, after applyLaunchArguments: raises the open-file limit, reverts what a previous
    // run left applied, reads the Full Disk Access grant and prompt, creates the three live
    // tasks (snapshots and alerts into the live area, slow facts every 30 s), applies the engine
    // configuration, refreshes the alert list and opens the storage and assistant sides.
    // Returns at once: the tasks run after it.
    void start();
    // The main window or the menu-bar panel shows (true) or no window is left (false); the
    // engine is told on every call.
    void windowVisible(bool visible);
    // Contract: once, at termination. Cancels the live tasks (no snapshot reaches the live
    // area afterwards), reverts every policy and stops the watchdog (`PolicyModel::shutDown`),
    // stops the metrics engine and waits at most `wait` for it and the tasks, so that the
    // history of the last interval is written, then checkpoints the main database. Never
    // throws; an engine that has not stopped by then goes on stopping on its own thread.
    void shutdown() { shutdown(shutdownWait); }
    void shutdown(std::chrono::milliseconds wait);

    // --- Notifications ------------------------------------------------------------------------
    // Where notifications go; none when the model posts nothing.
    const std::shared_ptr<Notifier>& notifier() const;

    // --- Slow facts, Full Disk Access and onboarding ------------------------------------
    // Gathers the slow facts off the GUI thread and publishes them in order (capabilities,
    // charge-limit status, charge state and configuration; a charge limit removed from
    // outside is put back; start-up items, power summary; a changed Full Disk Access grant is
    // followed up; drive health and diagnosis from the engine), then refreshes the alert
    // list. `done` runs on the GUI thread after that, unless the model is gone first.
    // Overlapping refreshes each publish whole values; the later wins field by field.
    void refreshSlowFacts(std::function<void()> done = {});
    // Probes the grant again; a new grant clears the prompt and lets the storage side read
    // what it could not. A withdrawn grant is only stored.
    void refreshFullDiskAccess();
    // Records that onboarding is done, saves and applies the settings.
    void completeOnboarding();

    // --- Overview figures and navigation --------------------------------------------------
    // Computed from the current state on every call. Follow the index area's
    // overviewDidChange and the Clean up area's proposalsDidChange, removedPathsDidChange and
    // removedIDsDidChange.
    app::CleanupTotals cleanupTotals() const;
    // Sends the user to `section`, asking its screen for `tab` when one is given; the request
    // is made before the section changes, so the screen finds it when it shows.
    void go(AppSection section, std::optional<int> tab = std::nullopt);
    // The screen the pending tab request was meant for has opened its tab: the request is gone.
    void tabRequestTaken();
    // The computer's model name, read once per process; none where the firmware gives none.
    static const std::optional<std::string>& productName();

    // --- Applications of the snapshot ---
    // Asks the desktop application among the snapshot's processes of `name` (by application
    // or process name) to quit: through the desktop's own request where the application takes
    // it, else with SIGTERM to its main processes (those not started by another of its
    // processes), each still the process the snapshot saw; never to every helper at once.
    // The outcome is told in `area`, the screen that asked.
    void quitApp(const std::string& name, ActionArea area = ActionArea::activity);

    // --- Diagnostics and deletion of local data ---
    // The name the save panel proposes for the diagnostics file.
    static constexpr const char* diagnosticsFileName = "Kestrin-diagnostics.json";
    // Writes the redacted diagnostics document to `chosen`, the file the user picked in the
    // save panel (nothing when the panel was cancelled), and answers the sentence to show.
    // Each export redacts with a fresh salt, so two exports share no token.
    std::string exportDiagnostics(const std::optional<std::filesystem::path>& chosen);
    // Reverts every process policy, then deletes the history, alerts, action log, storage
    // index and history, the assistant's data and the settings; the quarantine, the CPU-limit
    // rules and the charge configuration stay. Every step runs even when an earlier one
    // failed, and the outcome log names each failure.
    void deleteAllLocalData();

    // The cleanup proposals of `category`, and the first `folderChildLimit` children of
    // `folder`, for the Disk screen's category sheet, handed to `done` on the GUI thread; empty
    // without a storage service (AppModelCategoryItems.cpp).
    void categoryItems(DataCategory category,
                       std::function<void(std::vector<CleanupProposal>)> done);
    void folderChildren(const std::string& folder,
                        std::function<void(std::vector<ItemSummary>)> done);
    static constexpr std::int64_t folderChildLimit = 300;

    // --- removals ---
    // Moving to the quarantine and its queues are the Clean up area's (`cleanup()`); putting
    // back and deleting from the quarantine are the quarantine area's (`quarantine()`).

    // Removes an installed application with the chosen data: its instances (processes of
    // this user running from inside its folder, never another copy) are asked to quit, or
    // forced with `force`, only once the path is known to be removable; then everything goes
    // to the Clean up area's `removePaths`. An application that does not quit is not removed. A
    // program of the user's own goes with its entry; a flatpak is uninstalled by flatpak (through
    // `services.host.tools`) before its data goes; a package or snap is left to its manager,
    // with the sentence that says how it removes it. The outcome is told in `area`, which asked.
    void removeApp(const InstalledApp& app, const std::vector<std::string>& data, bool force,
                   ActionArea area = ActionArea::apps);
    // The pause between two checks of quitting processes.
    static constexpr std::chrono::milliseconds quitCheckPause{250};
    // How long flatpak may take to uninstall an application.
    static constexpr double flatpakTimeoutSeconds = 600;

    // --- product uninstall ---
    static constexpr const char* uninstallPrompt =
        "Kestrin wants to remove its background services and the files it keeps outside your "
        "home folder.";
    // What uninstalling would do with the quarantined items put back (true) or deleted for
    // good (false). The counts of quarantined items are read afresh: follow the quarantine
    // area's quarantineDidChange, quarantineUnreadFolderDidChange and
    // systemQuarantineDidChange, and storageServicesDidChange for its executor.
    Uninstaller::Plan uninstallPlan(bool restoreQuarantine) const;
    // Reverts every process policy, then removes the product off the GUI thread: its services
    // and system files behind one administrator prompt (paths passed as arguments of a fixed
    // script), the quarantined items as chosen, the cloud keys and the data folder. Items that
    // could not be put back are kept in a visible folder of the home. `done` gets the report
    // on the GUI thread. A cancelled prompt or a refusal clears `uninstalling` and changes
    // nothing more; a run with nothing left to report asks the application to quit
    // (`quitRequested`), any other stays open with its report and a sentence.
    void uninstallEverything(bool restoreQuarantine, std::function<void(Uninstaller::Report)> done);
    // The application should quit through its regular termination path.
    Q_SIGNAL void quitRequested();

private:
    // The areas, in the order they depend on one another.
    void makeAreas();
    // What each area's work asks of the others and of the shell.
    void connectAreas();
    void startSnapshotTask();
    void startAlertTask();
    void startSlowFactsTask();
    void slowFactsRound(const TaskHandle& task);
    TaskHandle addTask();
    // What the shell does on each snapshot with rates, after the live area took it in: CPU
    // limits, housekeeping, then the active policies.
    void followSnapshot(const SystemSnapshot& snapshot);
    // The slow periodic pass, at most once a minute: a scheduled full scan when one is due and
    // the daily notification of junk ready for review.
    void housekeeping(const SystemSnapshot& snapshot);
    void startScheduledScanIfDue(const SystemSnapshot& snapshot, Date now);
    void notifyOfJunkIfDue(Date now);

    // --- Steps of start-up and of each snapshot that belong to other areas (own files) ---
    // After a model was installed: the rules give way to the local model.
    void useLocalModelWhereRulesWork();

    // --- Slow facts, Full Disk Access and onboarding ------------------------------------
    void publishSlowFacts(SlowFacts facts, std::function<void()> done);
    // The settings remember a limit in range that the charge service took.
    void rememberChargeLimit(std::int64_t limit);
    // The settings are saved, with the helper's declined choice set first when given.
    void rememberHelperChoice(std::optional<bool> helperDeclined);

    // Held behind a pointer so that the shell's header needs only the services' name.
    std::unique_ptr<AppModelServices> ownedServices_;
    AppModelServices& services_;
    StorageServices storage_;
    AppClock& clock_;
    Date launchedAt_;
    std::optional<SafetyPolicy> removalPolicy_;
    std::unique_ptr<EngineHandOff> engineHandOff_;
    std::unique_ptr<OutcomeLog> outcomes_;
    std::unique_ptr<ActionGate> actionGate_;
    std::unique_ptr<ChargeModel> charge_;
    std::unique_ptr<PolicyModel> policies_;
    std::unique_ptr<SystemFactsModel> systemFacts_;
    std::unique_ptr<AssistantModel> assistant_;
    std::unique_ptr<LiveModel> live_;
    std::unique_ptr<JobsModel> jobs_;
    std::unique_ptr<AppsModel> apps_;
    std::unique_ptr<QuarantineModel> quarantine_;
    std::unique_ptr<IndexModel> index_;
    std::unique_ptr<CleanupModel> cleanup_;
    std::unique_ptr<CleanupRemovals> removals_;
    std::unique_ptr<CleanupTools> cleanupTools_;

    // --- storage ---
    void failStorage(const std::string& description);
    // With the index closed, the quarantine still opens: its lists, restores and purges, the
    // recovery of an interrupted clean-up and the product's uninstall need only the executor.
    void openQuarantineOnly(std::shared_ptr<CleanupExecutor> executor);
    void startWatching();
    // The folders a scan leaves out now: without access to the privacy-protected folders a
    // scan would only meet refusals (or prompts) there, unless the user let the system ask.
    std::vector<std::string> scanExclusions() const;
    // After the index area's overview of a refresh: the Clean up list when asked for, then the
    // watcher.
    void followRefreshedOverview(bool hasScanData);
    QThreadPool* storagePool_ = QThreadPool::globalInstance();
    // Whether a superseded refresh asked for the Clean up list; the one applied honours it.
    bool refreshWantsProposals_ = false;
    // The threads of the snapshot and alert tasks, then the one that stops the engine at
    // shutdown (after them, so that no task starts the engine again). Declared after the
    // services, so they are joined while the engine still exists.
    OwnedThreads liveTaskThreads_;
    OwnedThreads engineStopper_;

    // --- Diagnostics and deletion of local data ---
    // The document before redaction, its members as the support desk reads them.
    JSONValue diagnosticsDocument() const;

    // --- removals and the quarantine ---
    // What follows a removal of chosen paths: their folders are read again, then the
    // start-up items, the applications' graph and the storage side.
    void afterPathRemoval(const std::vector<std::string>& targetPaths);
    struct AppQuit;
    void continueAppQuit(std::shared_ptr<AppQuit> quit);
    // Runs flatpak's own uninstall of a confirmed flatpak application, then removes the
    // data chosen with it.
    void uninstallFlatpak(const InstalledApp& app, const std::vector<std::string>& data,
                          ActionArea area);
    void finishAppQuit(const std::shared_ptr<AppQuit>& quit);

    // --- product uninstall ---
    Uninstaller::Targets uninstallTargets() const;
    // The uninstall ran to its end: the storage side lets its stores go, the quarantine area
    // shows none of the removed quarantine, and no cleanup action starts again.
    void letStorageGoForGood();
    // --- history ---
public:
    // Reads the stored metric history off the GUI thread over the window that ends now (the
    // model's clock) and reaches `request.span` seconds back, at the finest resolution that the
    // retention settings still cover within `request.maxPoints`, and hands the result to `done`
    // on the GUI thread while `receiver` exists and the returned task has not been cancelled.
    // A series or ranking that cannot be read comes back empty; nothing is reported.
    TaskHandle loadHistory(HistoryRequest request, QObject* receiver,
                           std::function<void(HistoryResult)> done);
    // Switches per-process network measuring on or off (the settings store's
    // "perProcessNetwork") and hands the engine its new configuration. A write that fails
    // leaves the switch as it was; `perProcessNetworkEnabled` tells which it is.
    void setPerProcessNetworkEnabled(bool on);
};

} // namespace orvane
