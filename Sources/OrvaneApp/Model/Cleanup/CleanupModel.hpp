#pragma once

#include "OrvaneApp/Model/Cleanup/AITask.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/CancelOnExit.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"
#include "OrvaneCore/Records/AIEngine.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class AppsModel;
class AssistantModel;
class DuplicateBox;
class ModelVerdictStore;
class SafetyPolicy;
class StorageService;
struct AppSettings;
struct CloudBatchOutcome;
struct DeciderFacts;
struct JudgingRun;
struct ModelClassification;

// The Clean up list of the application model: who decides it (the rules, the local model or
// the cloud), building and publishing it, the judging passes of a model, and the ticks and the
// tab the Clean up screen opens on. Moving its proposals is `CleanupRemovals`' and the tools'
// own clean-ups are `CleanupTools`'. Owned by `AppModel`, which hands it the storage service and
// the verdict store once they open and tells it when the decider may have changed; lives on the
// GUI thread. Screens read the fields and call the operations; only the list writes the fields,
// and `CleanupStateInjection` for tests and renders.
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

public:
    // What the list is built over, fixed for its life. The clock and the two areas must
    // outlive it.
    struct Parts {
        std::string home;
        AppClock& clock;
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
        // Already moved away (the removals' answer): the list no longer shows it.
        std::function<bool(const CleanupProposal& proposal)> movedAway;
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

    std::string home_;
    AppClock& clock_;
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
};

} // namespace orvane
