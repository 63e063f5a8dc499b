/*
 * Builds the application's areas from one set of services and carries work between them.
 * References tie an area to those made before it; callbacks through `this` reach the others when
 * called, and signals bring results back here, where they become told outcomes, rescans or
 * refreshes. Settings are the main shared state: areas read them through callbacks, and
 * `settingsChanged` cleans, saves and passes them on. Construction therefore has a fixed order:
 * make the areas, hand them the pending work, load the settings, connect the signals.
 */
#include "OrvaneApp/Model/Shell/AppModel.hpp"

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Assistant/EngineHandOff.hpp"
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Cleanup/UserUnitStop.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/PendingTasks.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Model/SystemHelper/UserHelperRun.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineConfiguration.hpp"
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Platform/HomeFolder.hpp"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <initializer_list>
#include <utility>

namespace orvane {

namespace {

// The home and the data folder as the file system reaches them, resolved once: every walk
// below them opens folders without following a link, so a home reached through one
// ("/home → var/home") would refuse every removal and put-back.
AppModelServices withResolvedPlaces(AppModelServices services) {
    services.home = platform::resolvedPath(services.home);
    services.paths.root = platform::resolvedPath(services.paths.root.string());
    return services;
}

} // namespace

// `services_` refers to the copy held by `ownedServices_`, whose home and data folder are already
// resolved, so what the areas are given matches the paths they meet on disk. Signals are connected
// at the very end; one sent by an area during construction would find no handler here.
AppModel::AppModel(AppModelServices services, AppClock& clock, QObject* parent)
    : QObject(parent),
      ownedServices_(std::make_unique<AppModelServices>(withResolvedPlaces(std::move(services)))),
      services_(*ownedServices_), clock_(clock), launchedAt_(clock.now()),
      engineHandOff_(std::make_unique<EngineHandOff>(services_.engine)),
      outcomes_(std::make_unique<OutcomeLog>()) {
    makeAreas();
    // What an area starts is the model's work: whoever waits for the model's waits for it.
    const PendingTasks& work = PendingTasks::of(*this);
    // An area added to `makeAreas` needs a place in this list too, or waiting for the model's work
    // would not cover what that area starts.
    for (QObject* area : std::initializer_list<QObject*>{
             charge_.get(), policies_.get(), systemFacts_.get(), assistant_.get(), live_.get(),
             jobs_.get(), apps_.get(), quarantine_.get(), index_.get(), cleanup_.get(),
             removals_.get(), cleanupTools_.get()}) {
        work.handTo(*area);
    }
    // With both times this far back, an interval measured from either has long passed at the first
    // look.
    lastHousekeeping_ = distantPast;
    junkNotifiedAt_ = distantPast;
    // Loading after the areas are made is enough, because their callbacks return `settings_` as it
    // stands when they ask. The engine and the policies are not told here; `settingsChanged` does
    // that.
    settings_ = services_.settingsStore->load();
    connectAreas();
}

// The order follows the references: the gate needs `outcomes_`, the quarantine needs the gate, the
// cleanup list needs the assistant and the apps, and the removals need the gate, the apps and the
// list. A callback may name an area that is made later, since it looks the pointer up when called,
// but then no constructor may call it before that area exists.
void AppModel::makeAreas() {
    // `removals_` is still null at this point. The gate calls this from `finish`, so an action
    // must not end before `makeAreas` is through.
    actionGate_ = std::make_unique<ActionGate>(*outcomes_,
                                               [this] { return removals_->startWaitingAction(); });
    charge_ = std::make_unique<ChargeModel>(services_.chargeManager, clock_,
                                            [this] { return settings_.chargeCeilingPercent; });
    policies_ = std::make_unique<PolicyModel>(services_.policyEngine, services_.db, services_.audit,
                                              clock_);
    systemFacts_ =
        std::make_unique<SystemFactsModel>(services_.audit, services_.host, services_.home, clock_);
    assistant_ = std::make_unique<AssistantModel>(
        services_.assistant, services_.paths.root / "Models",
        services_.paths.root / "cloud-usage.json", services_.home, clock_,
        [this]() -> const AppSettings& { return settings_; });
    // Settings and charge state are handed over as functions returning references, so each call
    // reads the present value and not one copied at construction.
    live_ = std::make_unique<LiveModel>(
        services_.alertStore, services_.notifier, clock_,
        [this]() -> const AppSettings& { return settings_; },
        [this]() -> const ChargeControlState& { return charge_->chargeState(); });
    jobs_ = std::make_unique<JobsModel>(
        services_.audit, *outcomes_, services_.home, services_.paths.root, clock_,
        [this]() -> const SafetyPolicy& { return removalPolicy(); });
    apps_ = std::make_unique<AppsModel>(
        services_.home, clock_, [this]() -> const SystemSnapshot& { return live_->snapshot(); });
    // Without access to the system helper the road is still filled in: the socket path is empty,
    // `pkexec` takes the default of `SysHelperAccess`, and `available` is false. The helper's own
    // file is the one named in the services or, failing that, the one beside the executable.
    quarantine_ = std::make_unique<QuarantineModel>(
        *outcomes_, *actionGate_, services_.audit, services_.paths.root,
        SystemHelperRoad{
            .places =
                {
                    .socketPath = services_.sysHelper ? services_.sysHelper->socketPath : "",
                    .bundledHelper =
                        services_.bundledSysHelper.value_or(helperURL("kestrin-syshelper")),
                    .pkexec = services_.sysHelper ? services_.sysHelper->pkexec
                                                  : AppModelServices::SysHelperAccess{}.pkexec,
                    .systemRoot = services_.systemRoot,
                },
            .available = services_.sysHelper.has_value(),
        },
        clock_, [this]() -> const AppSettings& { return settings_; });
    // The index asks for the application graph and the exclusions through hooks, so a scan gets
    // what holds when it asks, even if the graph was built after the index was made.
    index_ = std::make_unique<IndexModel>(
        services_.home, clock_, services_.audit,
        IndexModel::Hooks{
            .graph = [this] { return apps_->graph(); },
            .scanExclusions = [this] { return scanExclusions(); },
            // The scan as the user is only a walk that the next start does again: quitting
            // stops it rather than waiting for it. One as administrator goes through the
            // service or pkexec.
            .systemHelperScan =
                [this](bool asAdministrator, std::function<void(HelperOutcome)> then) {
                    const TaskHandle task = addTask();
                    // The inner function captures copies of the token and the system root and not
                    // `this`, so it can run without reading the model. The token goes to the run
                    // as the user; the client's run as administrator gets none, so cancelling the
                    // task does not reach it.
                    quarantine_->askSysHelper(
                        [asAdministrator, stop = task.token(),
                         systemRoot = services_.systemRoot](const SysHelperClient& client) {
                            const std::vector<std::string> arguments{"scan"};
                            return asAdministrator
                                       ? client.run(arguments, true)
                                       : runHelperAsUser(client, arguments, systemRoot, stop);
                        },
                        std::move(then));
                }});
    // The cleanup list and the removals need each other. The list is made first and asks through
    // `movedAway` whether a proposal is gone; the removals, made next, hold the list by reference.
    cleanup_ = std::make_unique<CleanupModel>(
        CleanupModel::Parts{
            .home = services_.home,
            .clock = clock_,
            .assistant = *assistant_,
            .apps = *apps_,
        },
        CleanupModel::Surroundings{
            .settings = [this]() -> const AppSettings& { return settings_; },
            .fullDiskAccessGranted = [this] { return fullDiskAccessGranted_; },
            .removalPolicy = [this]() -> const SafetyPolicy& { return removalPolicy(); },
            .systemItems = [this] { return index_->systemItems(); },
            .duplicateBox = [this] { return index_->duplicateBox(); },
            .movedAway =
                [this](const CleanupProposal& proposal) { return removals_->isGone(proposal); },
        });
    removals_ = std::make_unique<CleanupRemovals>(
        CleanupRemovals::Parts{
            .home = services_.home,
            .clock = clock_,
            .outcomes = *outcomes_,
            .actionGate = *actionGate_,
            .audit = services_.audit,
            .apps = *apps_,
            .list = *cleanup_,
        },
        CleanupRemovals::Surroundings{
            .removalPolicy = [this]() -> const SafetyPolicy& { return removalPolicy(); },
            .compressed =
                [this](const std::string& path) {
                    // Matches the whole path against those the compression job has recorded; a
                    // file below a recorded folder does not count unless it is recorded itself.
                    return jobs_->compressionJob().compressedPaths.contains(path);
                },
            .snapshot = [this]() -> const SystemSnapshot& { return live_->snapshot(); },
            .askApplicationToQuit = services_.askApplicationToQuit,
            .rules = [this] { return storage_.rules; },
            .executor = [this] { return storage_.executor; },
            .adminQuarantine =
                [this](const std::vector<std::string>& paths,
                       std::function<void(std::vector<std::string>)> then) {
                    quarantine_->adminQuarantine(paths, std::move(then));
                },
            .refreshSystemQuarantine = [this] { quarantine_->refreshSystemQuarantine(); },
            .stopUnitsToMove =
                [home = services_.home, serviceManager = services_.host.serviceManager,
                 audit = services_.audit](const std::vector<DryRunEntry>& plan) {
                    // Home, service manager and audit log are captured as copies, with no `this`,
                    // so the function does not depend on the model's members while it stops units.
                    stopUserUnitsToMove(plan, home, serviceManager, *audit);
                },
        });
    // The tool runner and the helper client are asked for when needed, the client from the
    // quarantine area, so that both areas use the same helper settings.
    cleanupTools_ = std::make_unique<CleanupTools>(
        CleanupTools::Parts{
            .home = services_.home,
            .systemRoot = services_.systemRoot,
            .clock = clock_,
            .outcomes = *outcomes_,
            .actionGate = *actionGate_,
            .audit = services_.audit,
        },
        CleanupTools::Surroundings{
            .toolRunner = [this] { return storage_.native; },
            .hasSystemHelper = [this] { return services_.sysHelper.has_value(); },
            .systemHelperClient = [this] { return quarantine_->sysHelperClient(); },
        });
}

// Areas report here by signal and do not act on one another directly. With `this` as the context,
// Qt drops a connection when the model goes, and the handlers can use its members. Where files
// moved or changed places, the parent folders are rescanned first and the storage refresh is
// passed as the step that follows, so that it works from the rescanned folders.
void AppModel::connectAreas() {
    connect(charge_.get(), &ChargeModel::told, this,
            [this](const std::string& message) { outcomes_->tell(ActionArea::battery, message); });
    connect(charge_.get(), &ChargeModel::toldProblem, this, [this](const std::string& message) {
        outcomes_->tellProblem(ActionArea::battery, message);
    });
    connect(charge_.get(), &ChargeModel::slowFactsWanted, this,
            [this](const std::function<void()>& then) { refreshSlowFacts(then); });
    connect(charge_.get(), &ChargeModel::limitWritten, this, &AppModel::rememberChargeLimit);
    connect(
        policies_.get(), &PolicyModel::told, this,
        [this](ActionArea area, const std::string& message) { outcomes_->tell(area, message); });
    connect(policies_.get(), &PolicyModel::toldProblem, this,
            [this](ActionArea area, const std::string& message) {
                outcomes_->tellProblem(area, message);
            });
    connect(systemFacts_.get(), &SystemFactsModel::told, this,
            [this](const std::string& message) { outcomes_->tell(ActionArea::apps, message); });
    connect(
        systemFacts_.get(), &SystemFactsModel::toldProblem, this,
        [this](const std::string& message) { outcomes_->tellProblem(ActionArea::apps, message); });
    connect(systemFacts_.get(), &SystemFactsModel::slowFactsWanted, this,
            [this] { refreshSlowFacts(); });
    connect(assistant_.get(), &AssistantModel::toldProblem, this,
            [this](const std::string& message) {
                outcomes_->tellProblem(ActionArea::general, message);
            });
    // Here the cleanup list is the receiver, so the connection ends with whichever of the two
    // objects goes first.
    connect(assistant_.get(), &AssistantModel::deciderMayHaveChanged, cleanup_.get(),
            &CleanupModel::deciderMayHaveChanged);
    connect(assistant_.get(), &AssistantModel::localModelChanged, cleanup_.get(),
            [this] { cleanup_->refreshProposals(true); });
    connect(assistant_.get(), &AssistantModel::localModelInstalled, this,
            &AppModel::useLocalModelWhereRulesWork);
    connect(live_.get(), &LiveModel::snapshotArrived, this, &AppModel::followSnapshot);
    connect(jobs_.get(), &JobsModel::rowProblemsChanged, this,
            [this](const RowProblemChanges& changes) { removals_->changeRowProblems(changes); });
    connect(jobs_.get(), &JobsModel::itemsReplaced, this,
            [this](const std::vector<std::string>& paths) {
                rescanParents(paths, [this] { refreshStorage(true); });
            });
    connect(jobs_.get(), &JobsModel::filesRewritten, this, [this] { refreshStorage(false); });
    // Forgetting the removed paths belongs to the start of a restore, while rescanning their
    // folders waits for `itemsPutBack`, when there is something to find.
    connect(quarantine_.get(), &QuarantineModel::restoreStarting, this,
            [this](const std::vector<std::string>& originalPaths) {
                removals_->forgetRemoved(originalPaths);
            });
    connect(quarantine_.get(), &QuarantineModel::itemsPutBack, this,
            [this](const std::vector<std::string>& places) {
                rescanParents(places, [this] { refreshStorage(true); });
            });
    connect(quarantine_.get(), &QuarantineModel::itemsDeleted, this,
            [this] { refreshStorage(false); });
    connect(quarantine_.get(), &QuarantineModel::rowProblemsFound, this,
            [this](const AdminMoveProblems& problems) {
                // The two kinds of problem list are different types, so the entries are copied
                // over one by one through the iterators.
                removals_->changeRowProblems({problems.begin(), problems.end()});
            });
    connect(quarantine_.get(), &QuarantineModel::settingsToSave, this,
            &AppModel::rememberHelperChoice);
    connect(quarantine_.get(), &QuarantineModel::systemDataWanted, this,
            [this](bool asAdministrator) {
                // A list that already has items is kept, so asking again costs no second scan.
                // With three items known this does nothing; with none it starts the scan in the
                // way asked for.
                if (index_->systemItems().empty()) {
                    index_->scanSystemData(asAdministrator);
                }
            });
    // Goes straight to the scan with the signal's own argument and without the check for an empty
    // list used above, so system data is measured again even when items are known.
    connect(quarantine_.get(), &QuarantineModel::helperInstallEnded, index_.get(),
            &IndexModel::scanSystemData);
    connect(apps_.get(), &AppsModel::graphBuilt, this, [this] {
        // Before a first scan there is nothing for a new graph to improve, so proposals are left
        // alone until the overview exists and has scan data. The overview is tested first because
        // it may be missing.
        if (index_->overview() && index_->overview()->hasScanData) {
            cleanup_->refreshProposals(true);
        }
    });
    connect(cleanupTools_.get(), &CleanupTools::toolCommandRan, this,
            [this] { refreshStorage(true); });
    connect(removals_.get(), &CleanupRemovals::pathsRemoved, this, &AppModel::afterPathRemoval);
    // When the next waiting removal has already started, the refresh is left to it. With two
    // removals queued, the first arrives with `nextStarted` true and just marks the coming refresh
    // as a full one; the second arrives with false, and its single refresh covers both.
    connect(removals_.get(), &CleanupRemovals::proposalsRemoved, this,
            [this](const std::vector<std::string>& userPaths, bool nextStarted) {
                rescanParents(userPaths, [this, nextStarted] {
                    cleanup_->refreshFullyNext();
                    if (!nextStarted) {
                        refreshStorage(true);
                    }
                });
            });
    // What the index area's work asks of the other areas, in the order the steps had.
    connect(index_.get(), &IndexModel::scanEnded, this, [this] {
        // The mark has to be set before the refresh is asked for, or that refresh could pass
        // without being a full one.
        cleanup_->refreshFullyNext();
        refreshStorage(true);
    });
    connect(index_.get(), &IndexModel::unreadableFoldersRead, this,
            [this] { refreshStorage(true); });
    connect(index_.get(), &IndexModel::leftoversPutBack, this, [this] { refreshStorage(true); });
    connect(index_.get(), &IndexModel::onDemandRootsWalked, this,
            [this] { refreshStorage(false); });
    connect(index_.get(), &IndexModel::overviewRefreshed, this, &AppModel::followRefreshedOverview);
    connect(index_.get(), &IndexModel::systemItemsMeasured, this, [this] {
        cleanup_->refreshFullyNext();
        cleanup_->refreshProposals(false);
    });
    // The screens that show the temporary folders and caches measure them as they open.
    connect(this, &AppModel::sectionDidChange, this, [this] {
        // Other sections start no measuring, so moving between them costs no walk through the
        // folders.
        if (section_ == AppSection::disk || section_ == AppSection::cleanup) {
            index_->remeasureOnDemandRoots();
        }
    });
}

// The live tasks end once cancelled and their threads are joined with the members; the
// hand-off queue then delivers what it still holds while the engine exists.
AppModel::~AppModel() {
    for (const TaskHandle& task : tasks_) {
        task.cancel();
    }
}

// The root given here is the resolved one, which can differ from the path the caller put into the
// services.
const AppPaths& AppModel::paths() const {
    return services_.paths;
}

const std::shared_ptr<Database>& AppModel::db() const {
    return services_.db;
}

const std::shared_ptr<TimeSeriesStore>& AppModel::timeSeries() const {
    return services_.timeSeries;
}

const std::shared_ptr<AuditLog>& AppModel::audit() const {
    return services_.audit;
}

const std::shared_ptr<AlertStore>& AppModel::alertStore() const {
    return services_.alertStore;
}

const std::shared_ptr<SettingsStore>& AppModel::settingsStore() const {
    return services_.settingsStore;
}

const std::optional<std::string>& AppModel::startupError() const {
    return services_.startupError;
}

const std::shared_ptr<MetricsEngine>& AppModel::engine() const {
    return services_.engine;
}

const std::shared_ptr<ProcessPolicyEngine>& AppModel::policyEngine() const {
    return services_.policyEngine;
}

const std::shared_ptr<ChargeControlManager>& AppModel::chargeManager() const {
    return services_.chargeManager;
}

const std::shared_ptr<Notifier>& AppModel::notifier() const {
    return services_.notifier;
}

// The outcome log and the areas are handed out by reference and stay owned by the model, so a
// caller must not keep one longer than the model lives.
OutcomeLog& AppModel::outcomes() {
    return *outcomes_;
}

const OutcomeLog& AppModel::outcomes() const {
    return *outcomes_;
}

ActionGate& AppModel::actionGate() {
    return *actionGate_;
}

const ActionGate& AppModel::actionGate() const {
    return *actionGate_;
}

ChargeModel& AppModel::charge() {
    return *charge_;
}

const ChargeModel& AppModel::charge() const {
    return *charge_;
}

PolicyModel& AppModel::policies() {
    return *policies_;
}

const PolicyModel& AppModel::policies() const {
    return *policies_;
}

SystemFactsModel& AppModel::systemFacts() {
    return *systemFacts_;
}

const SystemFactsModel& AppModel::systemFacts() const {
    return *systemFacts_;
}

// No value means that the choice stays as it is and the current settings are just saved. This
// skips `settingsChanged`, so the engine, the policies and the assistant are not set up again for
// a choice that does not concern them.
void AppModel::rememberHelperChoice(std::optional<bool> helperDeclined) {
    if (helperDeclined) {
        mutateSettings([declined = *helperDeclined](AppSettings& settings) {
            settings.systemHelperDeclined = declined;
        });
    }
    try {
        services_.settingsStore->save(settings_);
    } catch (const std::exception&) {
        // Kept in memory until the application quits.
    }
}

void AppModel::rememberChargeLimit(std::int64_t limit) {
    mutateSettings([&](AppSettings& settings) {
        // A limit whose effective value is 0 does not replace the remembered ceiling: with 80
        // remembered, it stays 80. Otherwise the limit is stored as given and not as its effective
        // value. The save below runs in both cases.
        if (ChargeModel::effectiveChargeLimit(limit) != 0) {
            settings.chargeCeilingPercent = limit;
        }
    });
    try {
        services_.settingsStore->save(settings_);
    } catch (const std::exception&) {
        // The limit itself is written; the remembered value is saved with the next change.
    }
}

AssistantModel& AppModel::assistant() {
    return *assistant_;
}

const AssistantModel& AppModel::assistant() const {
    return *assistant_;
}

LiveModel& AppModel::live() {
    return *live_;
}

const LiveModel& AppModel::live() const {
    return *live_;
}

JobsModel& AppModel::jobs() {
    return *jobs_;
}

const JobsModel& AppModel::jobs() const {
    return *jobs_;
}

AppsModel& AppModel::apps() {
    return *apps_;
}

const AppsModel& AppModel::apps() const {
    return *apps_;
}

QuarantineModel& AppModel::quarantine() {
    return *quarantine_;
}

const QuarantineModel& AppModel::quarantine() const {
    return *quarantine_;
}

IndexModel& AppModel::index() {
    return *index_;
}

const IndexModel& AppModel::index() const {
    return *index_;
}

CleanupModel& AppModel::cleanup() {
    return *cleanup_;
}

const CleanupModel& AppModel::cleanup() const {
    return *cleanup_;
}

CleanupRemovals& AppModel::removals() {
    return *removals_;
}

const CleanupRemovals& AppModel::removals() const {
    return *removals_;
}

CleanupTools& AppModel::cleanupTools() {
    return *cleanupTools_;
}

const CleanupTools& AppModel::cleanupTools() const {
    return *cleanupTools_;
}

// Hands one pool to the eight areas that take one, and keeps it for the model's own storage work.
// The charge, policy, system facts and live areas are not given it. The pool has to stay alive for
// as long as they use it.
void AppModel::setStorageWorkPool(QThreadPool* pool) {
    storagePool_ = pool;
    jobs_->setWorkPool(pool);
    apps_->setWorkPool(pool);
    quarantine_->setWorkPool(pool);
    index_->setWorkPool(pool);
    cleanup_->setWorkPool(pool);
    removals_->setWorkPool(pool);
    cleanupTools_->setWorkPool(pool);
    assistant_->setWorkPool(pool);
}

void AppModel::useLocalModelWhereRulesWork() {
    // Just the choice of `rules` gives way to the new local model; another engine the user picked
    // is kept.
    if (settings_.decisionsEngine == AIEngine::rules) {
        mutateSettings([](AppSettings& settings) { settings.decisionsEngine = AIEngine::local; });
    }
    // Runs even when the choice did not change, because the assistant has to be rebuilt to take up
    // the model that was just installed.
    settingsChanged();
}

// Built at the first call and then kept, so the references handed to the jobs, the list and the
// removals all mean the same policy. It takes the resolved home and data root. As the first call
// fills the member without a lock, calls belong on one thread.
const SafetyPolicy& AppModel::removalPolicy() {
    if (!removalPolicy_) {
        removalPolicy_.emplace(services_.home, std::nullopt, paths().root.string());
    }
    return *removalPolicy_;
}

bool AppModel::showOnboarding() const {
    // Forcing wins over both other flags: a completed onboarding shows again when forced, and so
    // does a suppressed one. Unforced, it shows while it is neither completed nor suppressed.
    return (!settings_.onboardingCompleted && !onboardingSuppressed_) || onboardingForced_;
}

bool AppModel::perProcessNetworkEnabled() const {
    // Kept under its own key and not in `AppSettings`. Exactly "1" turns it on; a missing value,
    // "0" or "true" leaves it off.
    return services_.settingsStore->string(perProcessNetworkKey) == "1";
}

// Looks beside the running executable: a program at /opt/app/bin/main gives /opt/app/bin/ followed
// by the name. The file is not checked for existence.
std::filesystem::path AppModel::helperURL(std::string_view name) {
    std::filesystem::path folder;
    if (QCoreApplication::instance() != nullptr) {
        folder = QCoreApplication::applicationDirPath().toStdString();
    } else {
        std::error_code error;
        // Qt needs its application object to know the folder, so without one the link the kernel
        // keeps is read. If that fails, the folder is empty and the result is the bare name, a
        // relative path.
        folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    }
    return folder / name;
}

// Puts the current settings into effect everywhere, in an order that matters: they are sanitized
// first, so that what is saved and what the engine and the policies receive are the same corrected
// values. A failed save does not stop the rest.
void AppModel::settingsChanged() {
    setSettings(settings_.sanitized());
    try {
        services_.settingsStore->save(settings_);
    } catch (const std::exception&) {
        // The settings stay in effect in memory; the next change tries to save again.
    }
    applyEngineConfiguration();

    policies_->configure(appPolicyConfiguration(settings_),
                         settings_.experimentalThrottlingEnabled);

    assistant_->rebuild();
    // Follows the rebuild, because the list holds the assistant by reference and would otherwise
    // look at the decider from before the change.
    cleanup_->deciderMayHaveChanged();
}

// The function may leave values out of range, as `settingsChanged` sanitizes them right after.
// Between the two steps the unsanitized values are already in `settings_`.
void AppModel::changeSettings(const std::function<void(AppSettings&)>& change) {
    mutateSettings(change);
    settingsChanged();
}

void AppModel::appearanceChosen() {
    // The empty edit leaves the values as they are; the call is there for what `mutateSettings`
    // does around an edit. Nothing is saved here.
    mutateSettings([](AppSettings&) {});
}

void AppModel::applyLaunchArguments(const std::map<std::string, std::string>& environment) {
    if (const auto found = environment.find("KESTRIN_SECTION"); found != environment.end()) {
        // A name that matches no section is ignored, and the current section stays.
        if (const auto named = appSectionNamed(found->second)) {
            setSection(*named);
        }
    }
    if (const auto found = environment.find("KESTRIN_SKIP_ONBOARDING");
        found != environment.end() && found->second == "1") {
        setOnboardingSuppressed(true);
    }
}

// Copies just the variables that are set, so the other overload can tell a missing one from an
// empty one. A new variable has to be added to this list as well as to that overload, or it is not
// seen at launch.
void AppModel::applyLaunchArguments() {
    const auto environment = QProcessEnvironment::systemEnvironment();
    std::map<std::string, std::string> values;
    for (const char* name : {"KESTRIN_SECTION", "KESTRIN_SKIP_ONBOARDING"}) {
        if (environment.contains(name)) {
            values.emplace(name, environment.value(name).toStdString());
        }
    }
    applyLaunchArguments(values);
}

void AppModel::applyEngineConfiguration() {
    MetricsEngineConfiguration configuration(settings_,
                                             PerformanceProfile::builtIn(settings_.activeProfile));
    // Set separately because the settings passed to the constructor do not carry it. After a
    // change of that stored value this method has to run again before the engine learns of it.
    configuration.perProcessNetwork = perProcessNetworkEnabled();
    engineHandOff_->update(configuration);
}

// `applyEngineConfiguration` puts its configuration into the hand-off and can return before the
// engine has it; call this afterwards where the next step relies on the new one.
void AppModel::waitForEngineHandOff() {
    engineHandOff_->waitUntilDelivered();
}

} // namespace orvane
