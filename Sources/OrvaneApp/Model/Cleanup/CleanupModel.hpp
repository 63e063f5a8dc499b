#pragma once

#include "OrvaneApp/Model/ActionArea.hpp"
#include "OrvaneApp/Model/AppClock.hpp"
#include "OrvaneApp/Model/CancelOnExit.hpp"
#include "OrvaneApp/Model/Cleanup/AITask.hpp"
#include "OrvaneApp/Model/Cleanup/PathRemoval.hpp"
#include "OrvaneApp/Model/Observed.hpp"
#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"
#include "OrvaneApp/Model/TaskHandle.hpp"
#include "OrvaneCore/Records/AIEngine.hpp"
#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Inventory/RunningProcess.hpp"
#include "OrvaneStorage/NativeCleanup/ToolReclaim.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"
// Qt's keyword macro "signals" would rewrite a field of the evidence record.
#pragma push_macro("signals")
#undef signals
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"
#pragma pop_macro("signals")

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class ActionGate;
class AppsModel;
class AssistantModel;
class AuditLog;
class CleanupExecutor;
class DuplicateBox;
class ModelVerdictStore;
class NativeCommandRunner;
class OutcomeLog;
class RuleEngine;
class SafetyPolicy;
class StorageService;
struct AppSettings;
struct CloudBatchOutcome;
struct DeciderFacts;
struct DryRunEntry;
struct ActionTarget;
struct CleanupBatchResult;
struct JudgingRun;
struct ModelClassification;
struct SystemSnapshot;

// What each developer tool's own clean-up would free, by tool; none where it could not say.
using ToolEstimates = std::map<NativeCommandID, std::optional<ToolReclaim>>;
// Why an item stayed where it is, by path.
using RowProblemsByPath = std::map<std::string, std::string>;

// The Clean up list of the application model: who decides it (the rules, the local model or
// the cloud), building and publishing it, the judging passes of a model, the ticks and the
// tab the Clean up screen opens on, what holds a proposal up, the tools' own clean-ups, and
// the removal queues that carry chosen paths and proposals to the quarantine. Owned by `AppModel`,
// which hands it the storage service and the verdict store once they open and tells it when the
// decider may have changed; lives on the GUI thread. Screens read the fields and call the
// operations; only the area writes the fields, and `CleanupStateInjection` for tests and renders.
class CleanupModel : public QObject {
    Q_OBJECT
    friend class CleanupStateInjection;

    // Every write notifies: a proposal has no equality worth the comparison.
    ORVANE_OBSERVED_READONLY(std::vector<CleanupProposal>, proposals, Proposals, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(bool, proposalsLoading, ProposalsLoading, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, proposalsRefreshQueued, ProposalsRefreshQueued, CompareEqual)
    ORVANE_OBSERVED_READONLY(Date, proposalsBuiltAt, ProposalsBuiltAt, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, proposalsRefreshScheduled, ProposalsRefreshScheduled,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, protectedFoldersLoading, ProtectedFoldersLoading, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, forceNextProposalRefresh, ForceNextProposalRefresh, CompareEqual)
    // The tab the Clean up screen shows.
    ORVANE_OBSERVED_READONLY(int, cleanupTab, CleanupTab, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<ModelCandidate>, modelCandidates, ModelCandidates,
                             AlwaysNotify)
    // The model version whose verdicts make the list; none when the rules decide.
    ORVANE_OBSERVED_READONLY(std::optional<std::string>, decidingModel, DecidingModel, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::int64_t, modelJudged, ModelJudged, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::int64_t, modelToJudge, ModelToJudge, CompareEqual)
    // The running judging pass; cancelling it stops the pass.
    ORVANE_OBSERVED_READONLY(std::optional<TaskHandle>, modelTask, ModelTask, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(std::optional<std::string>, modelNotice, ModelNotice, CompareEqual)
    // The proposals ticked once automatically this run, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, preTicked, PreTicked, CompareEqual)
    // The ticked proposals, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, selected, Selected, CompareEqual)
    // The proposals whose own confirmation the user gave on their row, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, individuallyConfirmed, IndividuallyConfirmed,
                             CompareEqual)
    // The proposals whose latest blockers check found nothing holding them, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, unblocked, Unblocked, CompareEqual)
    // The processes asked to stop once (a second request ends them at once), by pid.
    ORVANE_OBSERVED_READONLY(std::set<std::int32_t>, stopRequested, StopRequested, CompareEqual)
    // Grows by one whenever the programs that hold proposals are to be looked for again.
    ORVANE_OBSERVED_READONLY(std::int64_t, blockerCheck, BlockerCheck, CompareEqual)
    // The developer tool whose confirmed clean-up runs.
    ORVANE_OBSERVED_READONLY(std::optional<NativeCommandID>, runningNative, RunningNative,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(ToolEstimates, toolReclaim, ToolReclaim, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, toolReclaimLoading, ToolReclaimLoading, CompareEqual)
    // The package manager's downloaded package files, while apt-get is installed and the
    // folder holds some; `packageDownloadsMeasured` once they were looked for.
    ORVANE_OBSERVED_READONLY(std::optional<PackageDownloads::Files>, packageDownloads,
                             PackageDownloads, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, packageDownloadsMeasured, PackageDownloadsMeasured, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, cleaningPackageDownloads, CleaningPackageDownloads, CompareEqual)
    // The single proposals waiting to move as one batch once the running action ends.
    ORVANE_OBSERVED_READONLY(std::vector<CleanupProposal>, removalQueue, RemovalQueue, AlwaysNotify)
    // The proposals moving or waiting to move, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removing, Removing, CompareEqual)
    // What was moved away this run: paths, and the sets of separate files by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removedPaths, RemovedPaths, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removedIDs, RemovedIDs, CompareEqual)
    // The queued proposals whose own confirmation the user gave, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, queuedConfirmed, QueuedConfirmed, CompareEqual)
    // The chosen paths moving or waiting to move.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removingPaths, RemovingPaths, CompareEqual)
    // Why an item stayed where it is, by path, for its row.
    ORVANE_OBSERVED_READONLY(RowProblemsByPath, rowProblems, RowProblems, CompareEqual)
    // The removals of chosen paths waiting for the running action, oldest first.
    ORVANE_OBSERVED_READONLY(std::vector<PathRemoval>, pathRemovalQueue, PathRemovalQueue,
                             CompareEqual)

public:
    // What the area is built over, fixed for its life. The clock, the outcome log, the action
    // gate and the two areas must outlive it; `systemRoot` is the folder the system's own
    // paths are read below ("/" but in tests).
    struct Parts {
        std::string home;
        std::string systemRoot;
        AppClock& clock;
        OutcomeLog& outcomes;
        ActionGate& actionGate;
        std::shared_ptr<AuditLog> audit;
        // The areas it reads: who may judge the list, and the applications' graph and sizes.
        AssistantModel& assistant;
        AppsModel& apps;
    };

    // What the area reads from the rest of the model, each answered afresh on every call.
    struct Surroundings {
        std::function<const AppSettings&()> settings;
        std::function<bool()> fullDiskAccessGranted;
        // The application's removal policy (made on first use).
        std::function<const SafetyPolicy&()> removalPolicy;
        // The storage side's System Data items and its box of duplicate groups.
        std::function<std::vector<SystemData::Item>()> systemItems;
        std::function<std::shared_ptr<DuplicateBox>()> duplicateBox;
        // An item compressed in place: still there, but its space is won.
        std::function<bool(const std::string& path)> compressed;
        // The latest snapshot, whose processes name the running applications.
        std::function<const SystemSnapshot&()> snapshot;
        // Asks the application of a desktop id to quit as the desktop does; false where it
        // does not take that request. Absent where no desktop is there to ask.
        std::function<bool(const std::string& applicationID)> askApplicationToQuit;
        // The storage side's rules, once it opened.
        std::function<std::shared_ptr<const RuleEngine>()> rules;
        // The developer tools' runner, once the storage side opened.
        std::function<std::shared_ptr<NativeCommandRunner>()> toolRunner;
        // Whether a system helper can be reached at all, and its client, which runs the
        // package manager's clean-up as root.
        std::function<bool()> hasSystemHelper;
        std::function<SysHelperClient()> systemHelperClient;
        // The quarantine's executor, once the storage side opened (or only the quarantine did).
        std::function<std::shared_ptr<CleanupExecutor>()> executor;
        // Moves `paths` that only an administrator may move to the system quarantine through
        // the system helper, then hands `then` the lines to report.
        std::function<void(const std::vector<std::string>& paths,
                           std::function<void(std::vector<std::string>)> then)>
            adminQuarantine;
        // The system quarantine is to be read again (an administrator move may change it).
        std::function<void()> refreshSystemQuarantine;
        // Stops the user's own units that a dry run says will move; called off the GUI thread.
        std::function<void(const std::vector<DryRunEntry>& plan)> stopUnitsToMove;
    };

    CleanupModel(Parts parts, Surroundings surroundings);
    ~CleanupModel() override;

    // The storage service and the verdict store, once the storage side opened; until then no
    // list is built.
    void open(std::shared_ptr<StorageService> service, std::shared_ptr<ModelVerdictStore> verdicts);
    // Where the area's work runs; tests hold work back with a pool of their own. The pool must
    // outlive the work it is given.
    void setWorkPool(QThreadPool* pool);

    // --- Who decides ---
    // The pinned model's version, "cloud:<provider>:<model>", or none when the rules decide.
    // Verdicts are stored under it.
    std::optional<std::string> cleanupModelVersion() const;
    // The engine choice, evaluated afresh on every call (see EngineChoice).
    bool canUse(AIEngine engine, AITask task) const;
    AIEngine effectiveEngine(AITask task) const;
    std::optional<std::string> fallbackReason(AITask task) const;
    // Which decider built the current list; none before the first build, "rules" when the
    // rules did.
    const std::optional<std::string>& lastCleanupDecider() const { return lastCleanupDecider_; }
    // The decider may have changed (settings, cloud key, usage limit): a settled change
    // rebuilds the list, cancelling a judging pass of the old decider.
    void deciderMayHaveChanged();

    // --- The list ---
    // Rebuilds the list now, after the running build, or once `proposalsFreshFor` after the
    // last build started (`force` ignores that window); nothing without a storage service.
    void refreshProposals(bool force);
    // The next refresh rebuilds even within the fresh window (the files changed).
    void refreshFullyNext();
    // Forgets the list and its ticks (the index was deleted).
    void clearList();
    // The proposals without what was moved away. They point into `proposals` and hold until
    // its next change.
    std::vector<const CleanupProposal*> visibleProposals() const;

    // --- Ticks and the screen's tab ---
    // Ticks the recommended visible proposals, dropping every other tick.
    void selectRecommended();
    // The proposals whose id is ticked, in list order.
    std::vector<CleanupProposal> selectedProposals() const;
    // The proposals of `ids` are gone from the list's ticks and confirmations.
    void forgetTicks(const std::vector<std::string>& ids);
    // The Clean up screen opens on `tab` next.
    void showTab(int tab);
    // The latest check of the programs that hold proposal `id` found none (`nothingHolds`) or
    // some.
    void blockersChecked(const std::string& id, bool nothingHolds);

    // --- What holds a proposal up ---
    // The running programs that hold up `proposal`, handed to `done` on the GUI thread unless
    // the area is gone first: the processes that work in its folder (its parent folder when
    // its rule needs a sibling) or hold a file open there, the processes named in its
    // `inUseBy`, and then the running applications of those names, each pid once.
    void blockers(const CleanupProposal& proposal,
                  std::function<void(std::vector<RunningProcess>)> done);
    // Asks `process` to stop (SIGTERM); a second request for the same process, while it still
    // runs, ends it at once (SIGKILL). Only the process that was found is signalled, never one
    // that took its pid over, and only processes of this user. Pid 0, pid 1 and this program
    // are ignored. Audited, told in the outcome log; two seconds later the requests of
    // processes that have ended are forgotten and `blockerCheck` grows by one.
    void stopProcess(const RunningProcess& process);

    // --- Tool clean-ups and the package manager's downloads ---
    // The developer tools' runner, once the storage side opened; the screens ask it which tools
    // are installed.
    std::shared_ptr<NativeCommandRunner> toolRunner() const { return surroundings_.toolRunner(); }
    // Estimates what each installed developer tool would free (again with `force`).
    void measureToolCleanups(bool force);
    // Runs one confirmed developer-tool command; the confirmation is stamped now. Its end is
    // announced with `toolCommandRan`.
    void runNativeCommand(NativeCommandID id);
    // How long a forced measurement asked for during another waits before it tries again.
    static constexpr std::chrono::seconds measurementRetry{3};
    // Looks for the package manager's downloaded package files (again with `force`).
    void measurePackageDownloads(bool force);
    // Runs the confirmed "apt-get clean" as root through the system helper, says what it
    // changed and measures the files again.
    void cleanPackageDownloads();

    // --- Removals ---
    // Only one clean-up action runs at a time (the action gate). Path removals and single
    // proposals asked for meanwhile wait in their queues; the other actions are refused with
    // the gate's sentence. A confirmation is stamped when the user asks, and one that waited
    // longer than `UserAuthorization::maximumAge` is not used: the request is dropped with a
    // sentence that asks for it again. The executor checks, journals and audits every move
    // itself; putting back and deleting from the quarantine are the quarantine area's.

    // Moves the chosen `paths` into the quarantine under one confirmation, or queues them
    // while another action runs; `what` names them in the result sentence. Paths that only an
    // administrator may move take the administrator route. Nothing without the executor. The
    // outcome is told on the screen of `area`, which asked.
    void removePaths(const std::vector<std::string>& paths, const std::string& what,
                     ActionArea area = ActionArea::disk);
    // The same for a request the user confirmed at `confirmedAt` (an application's removal,
    // after its wait for the application to quit).
    void requestPathRemoval(const std::vector<std::string>& paths, const std::string& what,
                            Date confirmedAt, ActionArea area);
    // What moving `proposals` (the ticked ones when absent) would do; changes nothing. `done`
    // gets the entries on the GUI thread while the area exists.
    void dryRun(std::optional<std::vector<CleanupProposal>> proposals,
                std::function<void(std::vector<DryRunEntry>)> done);
    // Moves the proposals reviewed on the review sheet, unless another action runs.
    void quarantineReviewed(const std::vector<CleanupProposal>& proposals);
    // Queues one proposal (once) and starts the queue; `confirmed`: the user confirmed it. The
    // outcome is told in `area`, which asked; a batch holds the proposals of one area.
    void removeNow(const CleanupProposal& proposal, bool confirmed,
                   ActionArea area = ActionArea::cleanup);
    // Already moved away: a set of files by its id, anything else by its path.
    bool isGone(const CleanupProposal& proposal) const;
    // `path` or one of its folders was moved away.
    bool isRemoved(const std::string& path) const;
    // Waits in the proposal queue (by id) or in the path queue (by exact path).
    bool isQueuedForRemoval(const std::optional<std::string>& id,
                            const std::optional<std::string>& path) const;
    // When an action finishes: starts the oldest waiting path removal, else the waiting
    // proposals; true when it started one.
    bool startWaitingAction();

    // --- The rows' removal state, for what other areas do to an item ---
    // Sets each row problem given, or clears it where none is given.
    void changeRowProblems(const std::map<std::string, std::optional<std::string>>& changes);
    // `path` is busy with a removal the shell leads (an application quitting or uninstalling).
    void markRemoving(const std::string& path);
    // That removal of `path` ended; `problem` is what its row says then, if anything.
    void removingEnded(const std::string& path, const std::optional<std::string>& problem);
    // Items are being put back to `originalPaths`: they, and every set of files, no longer count
    // as moved away.
    void forgetRemoved(const std::vector<std::string>& originalPaths);

    // A non-forced refresh within this long of the last build waits for its end.
    static constexpr std::chrono::seconds proposalsFreshFor{180};
    // Quick successive decider changes within this long cost one rebuild.
    static constexpr std::chrono::milliseconds deciderSettleDelay{1500};
    // The rule-based list's size.
    static constexpr std::int64_t ruleProposalLimit = 400;
    // How many candidates one request to the cloud model carries.
    static constexpr std::size_t cloudBatchSize = 12;

    // The home's privacy-protected folders, which the list leaves out; empty when every
    // folder may be read.
    std::vector<std::string> privacyProtectedPaths() const;

Q_SIGNALS:
    // A developer tool's clean-up ran and its estimates are being measured again: what is on
    // disk has changed.
    void toolCommandRan();
    // Chosen paths were moved (or tried): their folders are to be read again, then what the
    // paths may have held (start-up items, applications) and the storage side.
    void pathsRemoved(const std::vector<std::string>& targetPaths);
    // A batch of proposals was moved (or tried): the folders of the user's items are to be
    // read again, then the storage side unless `nextStarted`, the next waiting action.
    void proposalsRemoved(const std::vector<std::string>& userPaths, bool nextStarted);

private:
    DeciderFacts deciderFacts() const;
    void buildWithRules();
    // Publishes `proposals` without the never-listed ones and keeps the ticks consistent.
    void applyProposals(std::vector<CleanupProposal> proposals);
    // The model pass: gathers the model candidates in the background, keeps the protected
    // folders' ones of the previous list, publishes, then judges what has no verdict yet.
    void buildWithModel(const std::string& modelVersion, std::shared_ptr<ModelVerdictStore> store);
    void modelCandidatesGathered(std::vector<ModelCandidate> gathered,
                                 const std::string& modelVersion,
                                 const std::shared_ptr<ModelVerdictStore>& store);
    // Turns the stored verdicts of `decidingModel` into the published list.
    void publishModelDecisions();
    // Sets up a judging pass of the candidates without a verdict under `modelVersion` (by the
    // cloud when it starts with "cloud:"), unless one runs or nothing can answer.
    void judgePending(const std::string& modelVersion, std::shared_ptr<ModelVerdictStore> store);
    void judgeWithCloud(const std::string& modelVersion, std::shared_ptr<ModelVerdictStore> store);
    // Counts the candidates and returns the pass over the pending ones, now in `modelTask`;
    // null when none is pending.
    std::shared_ptr<JudgingRun> setUpJudging(const std::string& modelVersion,
                                             std::shared_ptr<ModelVerdictStore> store);
    void judgeNextItem(std::shared_ptr<JudgingRun> run);
    void localAnswer(const std::shared_ptr<JudgingRun>& run,
                     std::optional<ModelClassification> answer);
    void endLocalPass(const std::shared_ptr<JudgingRun>& run, bool allTaken);
    void judgeNextBatch(std::shared_ptr<JudgingRun> run);
    void cloudAnswers(const std::shared_ptr<JudgingRun>& run, std::size_t size,
                      CloudBatchOutcome outcome);
    void endCloudPass(const std::shared_ptr<JudgingRun>& run, bool limitReached);
    // Gathers the attachment groups and the duplicate copies of the privacy-protected folders
    // in the background and merges them into the candidates, when they may be read.
    void loadProtectedFolderCandidates(const std::string& modelVersion,
                                       std::shared_ptr<ModelVerdictStore> store);
    // Drops from `stopRequested` every process asked to stop that has ended.
    void forgetEndedStopRequests();

    // The removal steps (CleanupPathRemovals.cpp, CleanupProposalRemovals.cpp).
    void startPathRemoval(std::vector<std::string> paths, std::string what, Date confirmedAt,
                          ActionArea area);
    // After the administrator route: moves `targets` with the executor and reports both.
    void moveChosenTargets(const std::vector<std::string>& paths, const std::string& what,
                           Date confirmedAt, ActionArea area, std::vector<ActionTarget> targets,
                           std::vector<std::string> adminLines,
                           std::vector<std::string> adminPaths);
    void failPathRemoval(const std::vector<std::string>& paths, const std::string& what,
                         ActionArea area, const std::string& error);
    void reportPathRemoval(const std::vector<std::string>& requested, const std::string& what,
                           ActionArea area, const std::vector<std::string>& adminLines,
                           const std::vector<std::string>& adminPaths,
                           const CleanupBatchResult& batch);
    bool confirmationExpired(Date confirmedAt) const;
    std::vector<ActionTarget> targets(const std::vector<CleanupProposal>& proposals) const;
    void quarantineProposals(const std::vector<CleanupProposal>& proposals,
                             bool suggestedByAssistant, Date confirmedAt, ActionArea area);
    // After the administrator route: moves the user items' targets with the executor.
    void moveProposalTargets(const std::vector<CleanupProposal>& proposals,
                             const std::vector<CleanupProposal>& userItems,
                             const std::vector<CleanupProposal>& adminItems,
                             const std::vector<ActionTarget>& made, bool suggestedByAssistant,
                             Date confirmedAt, ActionArea area,
                             std::vector<std::string> adminLines);
    void reportProposalRemoval(const std::vector<CleanupProposal>& userItems,
                               const std::vector<CleanupProposal>& adminItems,
                               const std::vector<std::string>& adminLines, ActionArea area,
                               const CleanupBatchResult& batch);
    // Starts the waiting proposals of the oldest request's area as one batch; true when it
    // started one.
    bool drainRemovalQueue();

    std::string home_;
    std::string systemRoot_;
    AppClock& clock_;
    OutcomeLog& outcomes_;
    ActionGate& actionGate_;
    std::shared_ptr<AuditLog> audit_;
    AssistantModel& assistant_;
    AppsModel& apps_;
    Surroundings surroundings_;
    std::shared_ptr<StorageService> service_;
    std::shared_ptr<ModelVerdictStore> verdicts_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
    std::optional<std::string> lastCleanupDecider_;
    // The pending settled check of the decider.
    ScheduledCall deciderCheck_;
    // Cancels the latest judging pass when the area goes.
    CancelOnExit judgingCancel_;
    // The identity each blocker had when it was found, and that of each process asked to stop.
    std::map<std::int32_t, ProcessIdentity> blockerIdentities_;
    std::map<std::int32_t, ProcessIdentity> stopIdentities_;
    // When each queued proposal was confirmed, and where it was asked for, by id.
    std::map<std::string, Date> proposalConfirmedAt_;
    std::map<std::string, ActionArea> proposalAskedIn_;
};

} // namespace orvane
